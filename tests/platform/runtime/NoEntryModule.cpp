// A shared library that is no module: it exports no entry.
extern "C" __attribute__((visibility("default"))) int runtime_test_not_a_module() { return 1; }
