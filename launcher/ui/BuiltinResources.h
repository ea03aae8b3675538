#pragma once
// The launcher's built-in templates, stored by name in the engine's resources.

namespace launcher {

class BuiltinResources {
public:
    // Stores "MessageBox" and "PermissionView" (and leaves templates already stored alone).
    static void Register();
};

} // namespace launcher
