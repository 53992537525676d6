ql_bench(bench_fx SOURCES ${CMAKE_CURRENT_LIST_DIR}/fx.cpp LIBS ql_fx)
