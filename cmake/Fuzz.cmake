# The fuzz build: every component compiled with libFuzzer's coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer, so that a
# fault anywhere below a parser stops the run. Only the harnesses' targets are
# built (scripts/fuzz.sh names them), so the rest of the tree costs nothing.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QL_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++-16")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  # libstdc++ 12 offers std::expected only to compilers with conditionally
  # trivial special members, which clang implements from version 16 on.
  message(FATAL_ERROR "QL_FUZZ needs clang 16 or later (found ${CMAKE_CXX_COMPILER_VERSION})")
endif()

# Clang 16 implements conditionally trivial special members but still reports
# the older concepts level, which hides std::expected in libstdc++ 12; report
# the level it implements.
add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
