ql_bench(bench_voices SOURCES ${CMAKE_CURRENT_LIST_DIR}/voices.cpp LIBS ql_engine)
