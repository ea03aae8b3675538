// A module whose registration is faulty: it gives no name.
#include "platform/runtime/Module.h"

namespace {
struct Thing {};
} // namespace

VIREO_RUNTIME_MODULE(module) {
    runtime::TypeBuilder<Thing>(module, "Test.Thing");
}
