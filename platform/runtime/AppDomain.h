#pragma once
// The modules loaded in this process.
#include <vector>

namespace runtime {

class Assembly;

class AppDomain {
public:
    // In load order.
    static std::vector<Assembly*> GetAssemblies();
};

} // namespace runtime
