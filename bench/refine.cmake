ql_bench(bench_refine SOURCES ${CMAKE_CURRENT_LIST_DIR}/refine.cpp LIBS ql_editor_offscreen)
