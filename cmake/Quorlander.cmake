# ql_component(NAME [SUBDIRS ...] [DEPS ...] [SYSTEM ...])
# One static library per component folder, built from every .cpp directly in it
# and directly in each sub-folder that SUBDIRS names (a sub-folder with a
# CMakeLists.txt of its own is a component of its own).
# Header-only components get an INTERFACE target instead.
function(ql_component name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;SYSTEM" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_SYSTEM})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ql_processor_forms(PORTABLE <file>... AVX2 <file>...)
# The files of a component's sample loops by processor form (common/form.hpp):
# the portable ones compiled for the baseline of x86-64, whatever the rest of
# the build is compiled for, each <name>_avx2.cpp for AVX2 and FMA as a whole.
# -ffp-contract=off holds for both, so an AVX2 file fuses multiply and add only
# where its intrinsics say so. ql_avx2_objects_test checks the AVX2 objects.
function(ql_processor_forms)
  cmake_parse_arguments(ARG "" "" "PORTABLE;AVX2" ${ARGN})
  foreach(file IN LISTS ARG_AVX2)
    if(NOT file MATCHES "_avx2\\.cpp$")
      message(FATAL_ERROR "ql_processor_forms: the AVX2 file ${file} is not named <name>_avx2.cpp")
    endif()
  endforeach()
  set_source_files_properties(${ARG_PORTABLE} PROPERTIES COMPILE_OPTIONS -march=x86-64)
  set_source_files_properties(${ARG_AVX2} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
endfunction()

# ql_avx2_objects_test(<library>)
# A test that the AVX2 objects of a component's library (its <name>_avx2.cpp)
# define no weak symbol and run nothing at load time (common/form.hpp says
# why), named <tests folder>_avx2_objects_share_no_code.
function(ql_avx2_objects_test library)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  string(REPLACE "-" "_" folder ${folder})
  add_test(NAME ${folder}_avx2_objects_share_no_code
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}> -DMEMBERS=_avx2\\.cpp\\.o$
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_avx2_objects.cmake)
endfunction()

include(GoogleTest)

# The test binaries' own code is compiled unoptimised, in every build: its
# compilation is most of a build's time, the code under test keeps the
# build's optimisation, and the suite runs about as fast. The headers of the
# standard library and GoogleTest that most tests include are precompiled
# once per build tree (ql_test_headers, tests/CMakeLists.txt) and used by
# every test binary; -Winvalid-pch makes a precompiled header that cannot be
# used a warning, so that it never goes unused unnoticed.
set(QL_TEST_COMPILE_OPTIONS -O0 -Winvalid-pch)
if(QL_SANITIZE)
  # UndefinedBehaviorSanitizer's checks of each pointer use (null, alignment)
  # are left out of the tests' own code, where they made up a third of the
  # sanitizer build's time: the product's sources keep every check, and
  # AddressSanitizer still reports a null or stray access in a test.
  list(APPEND QL_TEST_COMPILE_OPTIONS -fno-sanitize=null,alignment)
endif()
set(QL_TEST_HEADERS <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
                    <fstream> <functional> <limits> <memory> <optional> <span> <string> <string_view> <utility>
                    <vector>)

# ql_test(NAME SOURCES ... LIBS ...)
# One GoogleTest binary; each of its cases is a CTest test of its own, named
# "<binary>.<Suite>.<Case>", so a failure names the case.
function(ql_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM ql_test_headers)
  # gold links the test binaries in about half the time of the default linker.
  target_link_options(${name} PRIVATE -fuse-ld=gold)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# ql_alloc_test(NAME SOURCES ... LIBS ...)
# A test binary linked with the allocation counter (tests/support/alloc_counter.hpp).
# The counter replaces malloc and operator new, which the sanitizers also do, so
# these binaries are left out of sanitizer builds.
function(ql_alloc_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(QL_SANITIZE OR QL_TSAN)
    return()
  endif()
  ql_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} ql_alloc_counter)
endfunction()

# ql_bench(NAME SOURCES ... LIBS ...)
function(ql_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# ql_component_tests(TARGET [SUBDIRS ...] [LIBS ...])
# Every <name>_test.cpp of the calling tests folder, and of each sub-folder that
# SUBDIRS names, becomes one test binary <folder>_<name>_test linked with TARGET;
# every <name>_alloc_test.cpp becomes an allocation-counting one.
function(ql_component_tests target)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  string(REPLACE "-" "_" folder ${folder})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*_test.cpp)
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${globs})
  foreach(source IN LISTS tests)
    get_filename_component(stem ${source} NAME_WE)
    if(stem MATCHES "_alloc_test$")
      ql_alloc_test(${folder}_${stem} SOURCES ${source} LIBS ${target} ${ARG_LIBS})
    else()
      ql_test(${folder}_${stem} SOURCES ${source} LIBS ${target} ${ARG_LIBS})
    endif()
  endforeach()
endfunction()

# ql_embed(TARGET HEADER <include path> NAMESPACE <namespace>
#          FILES <SYMBOL> <file> [<SYMBOL> <file> ...] [LIST <NAME>])
# Compiles files into TARGET as constant byte arrays: the program carries them
# and never reads them at run time. Each file becomes one generated source
# (rebuilt when the file changes) that defines
#     const std::span<const std::uint8_t> <namespace>::<SYMBOL>
# and the header <include path> (under the build tree's "embedded" folder,
# an include directory of TARGET and its users) declares every SYMBOL of the
# call. With LIST, the header also defines <namespace>::<NAME>, an array of
# (file name, pointer to the span) pairs over all files of the call, so a test
# can check each of them.
function(ql_embed target)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE;LIST" "FILES" ${ARGN})
  if(NOT ARG_HEADER OR NOT ARG_NAMESPACE OR NOT ARG_FILES)
    message(FATAL_ERROR "ql_embed(${target}): HEADER, NAMESPACE and FILES are required")
  endif()
  list(LENGTH ARG_FILES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "ql_embed(${target}): FILES takes pairs of a symbol and a file")
  endif()
  if(NOT TARGET ql_embed_tool)
    add_executable(ql_embed_tool ${PROJECT_SOURCE_DIR}/tools/embed/embed.cpp)
    set_target_properties(ql_embed_tool PROPERTIES OUTPUT_NAME ql-embed
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()

  set(root ${CMAKE_BINARY_DIR}/embedded)
  string(MAKE_C_IDENTIFIER "${ARG_HEADER}" stem)
  set(declarations "")
  set(entries "")
  set(sources "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_FILES ${i} symbol)
    list(GET ARG_FILES ${j} file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${file} NAME)
    set(source ${root}/${stem}/${symbol}.cpp)
    add_custom_command(OUTPUT ${source}
      COMMAND ql_embed_tool ${file} ${source} ${ARG_NAMESPACE} ${symbol}
      DEPENDS ql_embed_tool ${file}
      COMMENT "Embedding ${name}"
      VERBATIM)
    # A byte array includes nothing that a precompiled header holds.
    set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    list(APPEND sources ${source})
    string(APPEND declarations "extern const std::span<const std::uint8_t> ${symbol};  // ${name}\n")
    string(APPEND entries "    std::pair<std::string_view, const std::span<const std::uint8_t>*>{\"${name}\", &${symbol}},\n")
  endforeach()
  file(MAKE_DIRECTORY ${root}/${stem})

  set(text "// Generated by ql_embed; do not edit.\n#pragma once\n#include <cstdint>\n#include <span>\n")
  if(ARG_LIST)
    string(APPEND text "#include <array>\n#include <string_view>\n#include <utility>\n")
  endif()
  string(APPEND text "\nnamespace ${ARG_NAMESPACE} {\n\n${declarations}")
  if(ARG_LIST)
    math(EXPR files "${count} / 2")
    string(APPEND text "\ninline constexpr std::array<std::pair<std::string_view, const std::span<const std::uint8_t>*>, ${files}> ${ARG_LIST}{{\n${entries}}};\n")
  endif()
  string(APPEND text "\n}  // namespace ${ARG_NAMESPACE}\n")
  # Rewritten only when it changes, so that its users are not rebuilt at every configure.
  file(CONFIGURE OUTPUT ${root}/${ARG_HEADER} CONTENT "${text}" @ONLY)

  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
