ql_bench(bench_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/import.cpp LIBS ql_editor_offscreen ql_presets)
