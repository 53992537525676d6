// Compiles the tests' precompiled headers (QL_TEST_HEADERS in
// cmake/Quorlander.cmake), which every test binary reuses; never run.
int main() { return 0; }
