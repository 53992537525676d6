ql_bench(bench_editor_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_view.cpp LIBS ql_editor_offscreen)
