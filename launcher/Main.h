#pragma once
// The launcher's root component on the first scene's "Main" object. Its start
// callback runs the start-up: consent on the first start, SDK start-up,
// content update (retried through a message box), the metadata supplement of
// the ahead-of-time compiled assemblies, the game-code module and the
// hand-over to its entry type. Each step starts the next from a completion,
// a button or a routine's continuation. The object survives scene loads; when
// it is destroyed after the game code was loaded it calls the entry type's
// static "OnDestroy".
//
// The scene must give "Main" the child "UICanvas/Dialog" (parent of dialogs)
// and hold the loading view.
#include <memory>
#include <string>
#include <vector>

#include "launcher/MonoSingleton.h"
#include "launcher/ZephSetting.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/runtime/Assembly.h"
#include "platform/runtime/Module.h"

namespace launcher {

class Main : public MonoSingleton<Main> {
public:
    Main();

    // The settings asset, set with the scene (owned by whoever authored the scene).
    ZephSetting* Setting = nullptr;
    // For the game code; the launcher does not use it.
    engine::Ref<engine::GameObject> CharacterCamera;
    // The camera through which rich-text link clicks are tested.
    engine::Ref<engine::Camera> UICamera;
    // The game-code module; null until loaded.
    runtime::Assembly* assembly = nullptr;

    // The store/login SDK's client id, client token (a secret: never logged)
    // and API server address: deployment settings.
    static std::string tap_clientId();
    static std::string tap_clientToken();
    static std::string tap_hostApi();
    // Java-side class names (deployment settings, with defaults).
    static std::string JavaPlayerClass();
    static std::string JavaCrashStartupClass();

    // The file names of the nine metadata images, in the order they are
    // requested, and the game-code module's simple name. They must match the content.
    static const std::vector<std::string>& AOTMetaAssemblyFiles();
    static constexpr const char* HotFixDllName = "Vireo.HotFix";

    void InitPermission();
    void InitAutoStreaming() { InitPermission(); }
    void InitSDK();
    void InitHotFix();
    // Calls a static method of the entry type by name; does nothing before the
    // game code is loaded. runtime::MissingMethodException when there is no such method.
    void InvokeMethod(const std::string& method);
    void InvokeMethod(const std::string& method, const runtime::Arguments& param);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void InitCrashReporter();
    void InitStoreSdk();
    void InitAds();
    void InitAddressable();
    engine::Routine LoadMetadataForAOTAssemblies();
    engine::Routine LoadHotFixDll();
    void OnHotFixLoaded();
    void GetHotFixDll();

    const std::string HotFix_Root;
    const std::string HotFix_Main;
    // The entry type's instance, kept for as long as this component lives.
    std::shared_ptr<runtime::Instance> hotFixInstance;
};

} // namespace launcher
