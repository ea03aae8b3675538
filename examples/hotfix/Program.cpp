/*
 * Entry point of the game module that the launcher loads. Registration at the bottom exposes the
 * methods by name, and the start method runs the physics scene and then the network chat,
 * returning once both are finished.
 */
#include "examples/hotfix/Program.h"

#include "examples/hotfix/LoopbackChat.h"
#include "examples/hotfix/PhysicsScene.h"
#include "launcher/Main.h"
#include "platform/engine/Log.h"
#include "platform/runtime/Module.h"

namespace vireo {

namespace {
// Kept at file scope, so starts are counted across all Program objects and the static StartCount
// can read it.
int startCount = 0;
}

void Program::StartHotFix() {
    ++startCount;
    // The launcher's singletons are the host's: Main is the one that loaded us.
    launcher::Main* main = launcher::Main::Instance();
    engine::Log::Info(std::string("[Game] StartHotFix: the game code runs; the launcher's Main is ") +
                      (main && main->assembly ? "the one that loaded it" : "unknown"));
    PhysicsScene::Run();
    LoopbackChat::Run();
    engine::Log::Info("[Game] hand-over complete");
}

void Program::OnDestroy() { engine::Log::Info("[Game] OnDestroy: the game code shuts down"); }

int Program::StartCount() { return startCount; }

} // namespace vireo

VIREO_RUNTIME_MODULE(module) {
    module.SetName(launcher::Main::HotFixDllName);
    // The strings are the names callers look up, so renaming a C++ method leaves them valid while
    // editing a string does not.
    runtime::TypeBuilder<vireo::Program>(module, "Vireo.Program")
        .Method("StartHotFix", &vireo::Program::StartHotFix)
        .StaticMethod("OnDestroy", &vireo::Program::OnDestroy)
        .StaticMethod("StartCount", &vireo::Program::StartCount);
}
