ql_bench(bench_instrument SOURCES ${CMAKE_CURRENT_LIST_DIR}/instrument.cpp LIBS ql_instrument ql_ui)
