ql_bench(bench_host_native SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_native.cpp LIBS ql_host_native ql_test_host_x)
target_include_directories(bench_host_native PRIVATE ${PROJECT_SOURCE_DIR}/tests)
