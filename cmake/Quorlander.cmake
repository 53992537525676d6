# ql_component(NAME [DEPS ...] [SYSTEM ...])
# One static library per component folder, built from every .cpp directly in it
# (a sub-folder with a CMakeLists.txt of its own is a component of its own).
# Header-only components get an INTERFACE target instead.
function(ql_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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

include(GoogleTest)

# ql_test(NAME SOURCES ... LIBS ...)
# One GoogleTest binary; each of its cases is a CTest test of its own, named
# "<binary>.<Suite>.<Case>", so a failure names the case.
function(ql_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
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

# ql_component_tests(TARGET [LIBS ...])
# Every <name>_test.cpp of the calling tests folder becomes one test binary
# linked with TARGET; every <name>_alloc_test.cpp becomes an allocation-counting one.
function(ql_component_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  string(REPLACE "-" "_" folder ${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source IN LISTS tests)
    get_filename_component(stem ${source} NAME_WE)
    if(stem MATCHES "_alloc_test$")
      ql_alloc_test(${folder}_${stem} SOURCES ${source} LIBS ${target} ${ARG_LIBS})
    else()
      ql_test(${folder}_${stem} SOURCES ${source} LIBS ${target} ${ARG_LIBS})
    endif()
  endforeach()
endfunction()
