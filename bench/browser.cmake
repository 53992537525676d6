ql_bench(bench_browser SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser.cpp LIBS ql_instrument ql_editor ql_editor_offscreen ql_presets ql_core)
