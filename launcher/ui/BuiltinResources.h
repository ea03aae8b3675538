#pragma once
// The launcher's built-in templates, stored by name in the engine's resources,
// and the layout of the loading view that the first scene places.
namespace engine {
class GameObject;
} // namespace engine

namespace launcher {

class UILoading;

class BuiltinResources {
public:
    // Stores "MessageBox" and "PermissionView" (and leaves templates already stored alone).
    static void Register();
    // Builds the loading view's children below root ("@root/@img_Bg",
    // "@root/@txt_Tips", "@root/@slider_Process") and adds the view to root.
    static UILoading* BuildLoadingView(engine::GameObject& root);
};

} // namespace launcher
