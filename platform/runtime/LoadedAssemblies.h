#pragma once
// The process-wide list of loaded modules. Never freed: module code must stay
// reachable until the process ends, and so must the types that point into it.
#include <memory>
#include <vector>

namespace runtime {

class Assembly;

namespace detail {
std::vector<std::unique_ptr<Assembly>>& LoadedAssemblies();
} // namespace detail

} // namespace runtime
