ql_bench(bench_panels SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels.cpp LIBS ql_editor ql_toolkit ql_core)
