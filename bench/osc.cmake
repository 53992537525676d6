ql_bench(bench_osc SOURCES ${CMAKE_CURRENT_LIST_DIR}/osc.cpp LIBS ql_engine)
