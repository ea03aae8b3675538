/*
 * Copies the process-wide module list into plain pointers, which stay valid because listed modules
 * are never freed.
 */
#include "platform/runtime/AppDomain.h"

#include "platform/runtime/Assembly.h"
#include "platform/runtime/LoadedAssemblies.h"

namespace runtime {

std::vector<Assembly*> AppDomain::GetAssemblies() {
    std::vector<Assembly*> assemblies;
    for (const auto& assembly : detail::LoadedAssemblies()) assemblies.push_back(assembly.get());
    return assemblies;
}

} // namespace runtime
