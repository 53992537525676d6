ql_bench(bench_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text.cpp LIBS ql_text ql_core)
