#include "launcher/Main.h"

#include "launcher/AddressablePreload.h"
#include "launcher/DeploySettings.h"
#include "launcher/ui/MessageBox.h"
#include "launcher/ui/UIPermission.h"
#include "platform/content/AsyncOperationStatus.h"
#include "platform/content/ContentSystem.h"
#include "platform/corelib/Format.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/javabridge/JavaClass.h"
#include "platform/runtime/AppDomain.h"
#include "platform/runtime/RuntimeApi.h"
#include "platform/sdk/ICrashReporter.h"
#include "platform/sdk/IAdsSdk.h"
#include "platform/sdk/IStoreSdk.h"

namespace launcher {

namespace {

[[noreturn]] void ThrowNullReference() {
    throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
}

std::string SettingOr(const char* key, const char* fallback) {
    std::string value = DeploySettings::Current().Get(key);
    return value.empty() ? fallback : value;
}

using Bytes = std::vector<std::uint8_t>;

} // namespace

Main::Main() : HotFix_Root("Assets/AssetPackage/HotFixDll/"), HotFix_Main("Vireo.Program") {}

std::string Main::tap_clientId() { return DeploySettings::Current().Get(DeploySettings::StoreClientId); }
std::string Main::tap_clientToken() { return DeploySettings::Current().Get(DeploySettings::StoreClientToken); }
std::string Main::tap_hostApi() { return DeploySettings::Current().Get(DeploySettings::StoreHostApi); }
std::string Main::JavaPlayerClass() {
    return SettingOr(DeploySettings::JavaPlayerClass, "com.vireo.engine.PlayerActivity");
}
std::string Main::JavaCrashStartupClass() {
    return SettingOr(DeploySettings::JavaCrashStartupClass, "com.vireo.launcher.CrashReportStartup");
}

const std::vector<std::string>& Main::AOTMetaAssemblyFiles() {
    static const std::vector<std::string> files = {
        "mscorlib.dll",
        "System.dll",
        "System.Core.dll",
        "System.Buffers.dll",
        "System.Memory.dll",
        "System.Runtime.CompilerServices.Unsafe.dll",
        "Vireo.Engine.ResourceManager.dll",
        "Vireo.Engine.ContentCatalog.dll",
        "Vireo.Engine.AndroidBridge.dll",
    };
    return files;
}

void Main::Start() {
    engine::Log::Info("[Main] -- 首场景加载完毕，游戏启动");
    engine::Engine::Current().DontDestroyOnLoad(GetGameObject());
    engine::Application::SetTargetFrameRate(60);
    InitPermission();
}

void Main::InitPermission() {
    if (engine::Application::Prefs().HasKey("FirstEnterGame")) {
        engine::Log::Info("[Main] -- 用户已授权隐私政策，开始加载热更");
        InitSDK();
        return;
    }
    const engine::Template* view = engine::Resources::Load("PermissionView");
    engine::Transform* dialogs = GetTransform()->Find("UICanvas/Dialog");
    if (!view || !dialogs) ThrowNullReference();
    engine::GameObject* dialog = engine::Engine::Current().Instantiate(*view, dialogs);
    dialog->AddComponent<UIPermission>()->OnLoad(true);
}

void Main::InitSDK() {
    InitCrashReporter();
    Main* main = Main::Instance();
    if (!main || !main->Setting) ThrowNullReference();
    if (main->Setting->ChannelType == ZephConst::ChannelType::TapTap) {
        InitStoreSdk();
        InitAds();
    }
    InitAddressable();
}

void Main::InitCrashReporter() {
    if (!Setting) ThrowNullReference();
    javabridge::JavaClass player(JavaPlayerClass());
    auto activity = player.GetStatic<std::shared_ptr<javabridge::JavaObject>>("currentActivity");
    if (!activity) ThrowNullReference();
    auto context = activity->Call<std::shared_ptr<javabridge::JavaObject>>("getApplicationContext");
    javabridge::JavaClass(JavaCrashStartupClass()).CallStatic("Init", {std::any(context)});
    sdk::ICrashReporter& reporter = sdk::ICrashReporter::Current();
    reporter.SetDebugMode(Setting->PackageType != ZephConst::PackageType::Product);
    reporter.EnableExceptionHandler();
}

void Main::InitStoreSdk() {
    sdk::StoreConfig config;
    config.ClientID = tap_clientId();
    config.ClientToken = tap_clientToken();
    config.ServerURL = tap_hostApi();
    config.RegionType = sdk::StoreConfig::RegionChina;
    config.AnalyticsEnabled = true;
    config.AnalyticsChannel = "";
    config.GameVersion = "";
    config.AdvertiserIdCollection = false;
    // Without all three the SDK cannot work; the values themselves are never shown.
    std::string missing;
    for (const char* key : {DeploySettings::StoreClientId, DeploySettings::StoreClientToken, DeploySettings::StoreHostApi}) {
        if (!DeploySettings::Current().Find(key)) missing += (missing.empty() ? "" : ", ") + std::string(key);
    }
    if (!missing.empty()) {
        engine::Log::Warning(corelib::Format("[Main] -- 未配置 {0}，跳过商店 SDK 初始化", missing));
        return;
    }
    sdk::IStoreSdk::Current().Init(config);
}

void Main::InitAds() {
    if (!Setting) ThrowNullReference();
    sdk::AdsUserConfig config;
    config.LogEnabled = Setting->LogLevel <= ZephConst::LogLevel::Debug;
    sdk::IAdsSdk::Current().Setup(Setting->GroMoreAppId, engine::Application::ProductName(), config);
}

void Main::InitAddressable() {
    engine::Ref<Main> self(this);
    AddressablePreload::Instance()->StartPrelaoad([self](bool ready) {
        Main* main = self.Get();
        if (!main) return;
        if (ready) {
            main->InitHotFix();
            return;
        }
        MessageBox::Show(
            "更新失败", "资源更新失败，请检查网络是否畅通。点击确定重试。",
            [self](bool) {
                if (Main* again = self.Get()) again->InitAddressable();
            },
            "确定", "取消");
    });
}

void Main::InitHotFix() {
    try {
        engine::Engine::Current().StartRoutine(LoadMetadataForAOTAssemblies(), this);
    } catch (const std::exception& error) {
        engine::Log::Error(corelib::Format("[Main] -- 加载热更时发生错误，{0}", error.what()));
    }
}

engine::Routine Main::LoadMetadataForAOTAssemblies() {
    const runtime::SupplementMode mode = runtime::SupplementMode::Superset;
    content::ContentSystem& contentSystem = content::ContentSystem::Current();
    std::vector<content::OperationHandle<Bytes>> loads;
    std::vector<engine::AsyncOperation*> operations;
    for (const std::string& file : AOTMetaAssemblyFiles()) {
        content::OperationHandle<Bytes> load = contentSystem.LoadAssetAsync(HotFix_Root + file + ".bytes");
        operations.push_back(&load.AsOperation());
        load.OnCompleted([file, mode](const content::OperationHandle<Bytes>& done) {
            content::OperationHandle<Bytes> handle = done;
            if (handle.Status() != content::AsyncOperationStatus::Succeeded) {
                engine::Log::Error(
                    corelib::Format("加载 AOT name={0} 失败，status={1}", file, content::ToText(handle.Status())));
                handle.Release();
                return;
            }
            const runtime::LoadImageResult result = runtime::RuntimeApi::LoadMetadataForAOTAssembly(handle.Result(), mode);
            engine::Log::Info(std::string(runtime::RuntimeApi::LoadMetadataForAOTAssemblyName) + ":" + file +
                              ". mode:" + runtime::ToText(mode) + " ret:" + runtime::ToText(result));
            handle.Release();
        });
        loads.push_back(std::move(load));
    }
    co_await engine::WhenAll(operations);
    engine::Engine::Current().StartRoutine(LoadHotFixDll(), this);
}

engine::Routine Main::LoadHotFixDll() {
    content::OperationHandle<Bytes> load =
        content::ContentSystem::Current().LoadAssetAsync(HotFix_Root + HotFixDllName + ".dll.bytes");
    engine::Ref<Main> self(this);
    load.OnCompleted([self](const content::OperationHandle<Bytes>& done) {
        Main* main = self.Get();
        if (!main) return;
        content::OperationHandle<Bytes> handle = done;
        if (handle.Status() != content::AsyncOperationStatus::Succeeded) {
            engine::Log::Error(
                corelib::Format("加载 DLL name={0} 失败，status={1}", main->HotFix_Root, content::ToText(handle.Status())));
            handle.Release();
            return;
        }
        main->assembly = runtime::Assembly::Load(handle.Result());
        handle.Release();
        main->OnHotFixLoaded();
    });
    co_await engine::Until(load.AsOperation());
}

void Main::OnHotFixLoaded() {
    if (!assembly) {
        engine::Log::Error("加载 DLL name={HotFix_Root} 失败，未读取 Assembly");
        return;
    }
    const runtime::Type* type = assembly->GetType(HotFix_Main);
    if (!type) ThrowNullReference();
    hotFixInstance = type->CreateInstance();
    const runtime::MethodInfo* start = type->GetMethod("StartHotFix");
    if (!start) ThrowNullReference();
    start->Invoke(hotFixInstance.get());
}

void Main::GetHotFixDll() {
    for (runtime::Assembly* loaded : runtime::AppDomain::GetAssemblies()) {
        if (loaded->Name() == HotFixDllName) {
            assembly = loaded;
            OnHotFixLoaded();
            return;
        }
    }
    throw corelib::InvalidOperationException("Sequence contains no matching element");
}

void Main::InvokeMethod(const std::string& method) { InvokeMethod(method, {}); }

void Main::InvokeMethod(const std::string& method, const runtime::Arguments& param) {
    if (!assembly) return;
    const runtime::Type* type = assembly->GetType(HotFix_Main);
    if (!type) ThrowNullReference();
    type->InvokeStatic(method, param);
}

void Main::OnDestroy() {
    if (assembly) InvokeMethod("OnDestroy");
    hotFixInstance.reset();
}

} // namespace launcher
