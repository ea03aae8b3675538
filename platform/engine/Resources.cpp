/*
 * Keeps one process-wide registry of templates by name, with a mutex around both storing and
 * lookup.
 */
#include "platform/engine/Resources.h"

#include <map>
#include <memory>
#include <mutex>

namespace engine {

namespace {
struct Registry {
    std::mutex mutex;
    // Entries are neither erased nor replaced, and each template has its own allocation, so
    // pointers from Load survive later registrations.
    std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;
};
Registry& TheRegistry() {
    // Built on first use, so registering during static initialisation works too.
    static Registry registry;
    return registry;
}
} // namespace

bool Resources::Register(const std::string& name, TransformKind kind, Template::Builder build) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (r.templates.count(name)) return false;
    r.templates.emplace(name, std::make_unique<Template>(name, kind, std::move(build)));
    return true;
}

const Template* Resources::Load(const std::string& name) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.templates.find(name);
    return it == r.templates.end() ? nullptr : it->second.get();
}

} // namespace engine
