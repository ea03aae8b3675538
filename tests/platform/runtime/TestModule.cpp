// A small game-code module for the runtime's tests.
#include <string>

#include "platform/runtime/Module.h"

extern "C" int runtime_test_host_value(); // defined by the test program

namespace {

class Counter {
public:
    // Returns the running total, not the amount added, which lets a caller see whether earlier
    // calls took effect.
    int Add(int amount) {
        total_ += amount;
        return total_;
    }
    // Appends one "!" for each count, so "go" with 2 gives "go!!"; zero or a negative count
    // returns the prefix unchanged.
    std::string Describe(std::string prefix, int times) const {
        std::string text = prefix;
        for (int i = 0; i < times; ++i) text += "!";
        return text;
    }
    void Fail() { throw corelib::InvalidOperationException("counter failed"); }
    static int HostValue() { return runtime_test_host_value(); }
    static int Twice(int value) { return 2 * value; }

private:
    int total_ = 0;
};

struct NoDefault {
    // Declaring this constructor removes the implicit default one, so the type can't be created
    // without arguments.
    explicit NoDefault(int) {}
};

} // namespace

// The strings given here are the names that lookups must use, and the tests depend on their exact
// spelling.
VIREO_RUNTIME_MODULE(module) {
    module.SetName("Runtime.TestModule");
    runtime::TypeBuilder<Counter>(module, "Test.Counter")
        .Method("Add", &Counter::Add)
        .Method("Describe", &Counter::Describe)
        .Method("Fail", &Counter::Fail)
        .StaticMethod("HostValue", &Counter::HostValue)
        .StaticMethod("Twice", &Counter::Twice);
    runtime::TypeBuilder<NoDefault>(module, "Test.NoDefault");
}
