ql_bench(bench_random SOURCES ${CMAKE_CURRENT_LIST_DIR}/random.cpp LIBS ql_instrument)
