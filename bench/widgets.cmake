ql_bench(bench_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets.cpp LIBS ql_core)
