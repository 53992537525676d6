ql_bench(bench_raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster.cpp LIBS ql_core)
