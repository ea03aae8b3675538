// The game code of the start-up tests: reports what it sees through the engine log.
#include <string>

#include "launcher/Main.h"
#include "platform/engine/Log.h"
#include "platform/runtime/Module.h"

namespace {

// Has one instance method and two static ones, so both kinds of registration below are exercised.
class Program {
public:
    void StartHotFix() {
        launcher::Main* main = launcher::Main::Instance();
        // Says "yes" if Main exists, has its assembly, and that assembly knows the type under the
        // name registered below; the checks stop at the first null.
        engine::Log::Info(std::string("[TestGame] StartHotFix, shared Main: ") +
                          (main && main->assembly && main->assembly->GetType("Vireo.Program") ? "yes" : "no"));
    }
    static void OnDestroy() { engine::Log::Info("[TestGame] OnDestroy"); }
    static void Echo(std::string text) { engine::Log::Info("[TestGame] Echo " + text); }
};

} // namespace

// The type name must stay equal to the one StartHotFix looks up.
VIREO_RUNTIME_MODULE(module) {
    module.SetName("Vireo.HotFix");
    runtime::TypeBuilder<Program>(module, "Vireo.Program")
        .Method("StartHotFix", &Program::StartHotFix)
        .StaticMethod("OnDestroy", &Program::OnDestroy)
        .StaticMethod("Echo", &Program::Echo);
}
