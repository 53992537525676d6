ql_bench(bench_animated SOURCES ${CMAKE_CURRENT_LIST_DIR}/animated.cpp LIBS ql_editor_offscreen ql_host_native)
