ql_bench(bench_compositor SOURCES ${CMAKE_CURRENT_LIST_DIR}/compositor.cpp LIBS ql_frame_sample ql_core)
