// A shared library that defines nothing: named like a library the plug-in
// opens at run time and found first on LD_LIBRARY_PATH, it stands for that
// library missing from the machine (every function looked up is absent).
extern "C" {
[[gnu::visibility("default")]] int ql_absent_library = 0;
}
