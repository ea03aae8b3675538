/*
 * Follows the launcher's start-up from the consent dialog through the SDKs and the content update
 * to the hand-over to the game module. Outcomes are read from log lines, from what the scene's SDK
 * objects recorded and from the boxes on screen. A stored FirstEnterGame preference decides
 * whether the dialog appears, so tests that want to get past it store it before the first frame.
 * Steps that span frames are awaited with RunUntil, while the effects of a click or a direct
 * InitSDK call are checked straight after it.
 */
#include <gtest/gtest.h>

#include "launcher/DeploySettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Button.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Transform.h"
#include "platform/runtime/RuntimeExceptions.h"
#include "tests/launcher/StartupScene.h"

namespace {

using launcher::Main;
using launcher::ZephConst;
using launchertest::kRoot;
using launchertest::StartupScene;

// Logged only if the consent was already stored; accepting in the dialog carries on without this
// line.
constexpr const char* kConsentLine = "[Main] -- 用户已授权隐私政策，开始加载热更";

class MainTest : public ::testing::Test, public StartupScene {
protected:
    // The source is a parameter so that derived fixtures can start from content that lacks a file.
    explicit MainTest(const contenttest::Source& source = launchertest::GameSource()) : StartupScene(source) {
        launcher::DeploySettings deploy;
        deploy.Set(launcher::DeploySettings::StoreClientId, "abcdefghij01234567");
        deploy.Set(launcher::DeploySettings::StoreClientToken, "Secret0Token1Of2Forty3Characters4567890A");
        deploy.Set(launcher::DeploySettings::StoreHostApi, "https://store.example.test");
        // Process-wide, and a later Install takes the place of all three values. With all of them
        // present, the store SDK is able to start.
        launcher::DeploySettings::Install(deploy);
    }
    void Consented() { engine.Prefs().SetInt("FirstEnterGame", 1); }
    // Null when no dialog is open, which tests use as the sign that the question was skipped.
    engine::GameObject* Dialog() const {
        return dialogs->GetTransform()->ChildCount() ? dialogs->GetTransform()->GetChild(0)->GetGameObject() : nullptr;
    }
    // The path is relative to the root. A failed ASSERT leaves only this helper, so the calling
    // test goes on after it.
    void Press(engine::GameObject* root, const char* path) {
        engine::Transform* button = root->GetTransform()->Find(path);
        ASSERT_NE(button, nullptr) << path;
        button->GetComponent<engine::Button>()->Click();
    }
    launcher::MessageBox* ShownBox() const {
        const auto& shown = launcher::MessageBox::Showed();
        return shown.empty() ? nullptr : shown.back();
    }
};

TEST_F(MainTest, FirstStartAsksForConsentAndAcceptingStoresItAndHandsOver) {
    engine.RunFrame();
    EXPECT_TRUE(Logged("[Main] -- 首场景加载完毕，游戏启动"));
    EXPECT_EQ(engine.TargetFrameRate(), 60);
    engine::GameObject* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TemplateName(), "PermissionView");
    EXPECT_EQ(crash->Context, nullptr); // nothing starts before the answer

    Press(dialog, "Bg_Window/@btn_Ok");
    EXPECT_TRUE(engine.Prefs().HasKey("FirstEnterGame"));
    EXPECT_TRUE(engine::Preferences(engine.Prefs().File()).HasKey("FirstEnterGame")); // on disk: the next start skips it
    // Checked without another frame, so the SDK start has to happen within the click itself.
    EXPECT_EQ(crash->Context, javabridge::AndroidPlayer::ApplicationContext());
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    EXPECT_FALSE(Logged(kConsentLine));
}

TEST_F(MainTest, DecliningQuitsWithoutStarting) {
    engine.RunFrame();
    Press(Dialog(), "Bg_Window/@btn_Cancel");
    EXPECT_TRUE(engine.QuitRequested());
    // Declining stores nothing, so the next start finds no answer and asks again.
    EXPECT_FALSE(engine.Prefs().HasKey("FirstEnterGame"));
    EXPECT_EQ(crash->Context, nullptr);
}

TEST_F(MainTest, StoredConsentSkipsTheDialogWhateverItsValue) {
    // Zero on purpose: the presence of the key counts, not its value.
    engine.Prefs().SetInt("FirstEnterGame", 0);
    engine.RunFrame();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Count(kConsentLine), 1);
    EXPECT_TRUE(crash->HandlerEnabled);
}

TEST_F(MainTest, HandOverSupplementsNineImagesAndStartsTheGameOnce) {
    Consented();
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    EXPECT_EQ(Count("LoadMetadataForAOTAssembly:"), 9);
    EXPECT_TRUE(Logged("LoadMetadataForAOTAssembly:mscorlib.dll. mode:Superset ret:"));
    EXPECT_EQ(Count("[TestGame] StartHotFix, shared Main: yes"), 1);
    ASSERT_NE(main->assembly, nullptr);
    EXPECT_EQ(main->assembly->Name(), "Vireo.HotFix");
    // Further frames would reveal a second start of the game.
    RunFrames(20);
    EXPECT_EQ(Count("[TestGame] StartHotFix"), 1);

    // The call is passed on to the game module by name; a name the module does not know throws.
    main->InvokeMethod("Echo", {std::string("hi")});
    EXPECT_TRUE(Logged("[TestGame] Echo hi"));
    EXPECT_THROW(main->InvokeMethod("Missing"), runtime::MissingMethodException);

    EXPECT_FALSE(Logged("[TestGame] OnDestroy"));
    // The game hears of the end only through the shutdown, and only once.
    engine.Shutdown();
    EXPECT_EQ(Count("[TestGame] OnDestroy"), 1);
}

TEST_F(MainTest, DestroyedBeforeTheHandOverCallsNothingInTheGame) {
    engine.RunFrame(); // waits for consent
    main->InvokeMethod("OnDestroy"); // nothing loaded: nothing happens
    engine.DestroyImmediate(mainObject);
    EXPECT_FALSE(Logged("[TestGame]"));
}

TEST_F(MainTest, FailedUpdateShowsTheMessageBoxAndEitherButtonRetries) {
    Consented();
    // The fault stays until it is cleared, so the first retry fails as well and brings the box up
    // a second time.
    server.SetFault("catalog.json", contenttest::TestHttpServer::Fault::ServerError);
    ASSERT_TRUE(RunUntil([&] { return ShownBox() != nullptr; }));
    launcher::MessageBox* box = ShownBox();
    EXPECT_EQ(box->BoxObject()->GetTransform()->Find("Title")->GetComponent<engine::RichText>()->GetText(), "更新失败");
    EXPECT_EQ(box->BoxObject()->GetTransform()->Find("Content/Text")->GetComponent<engine::RichText>()->GetText(),
              "资源更新失败，请检查网络是否畅通。点击确定重试。");
    Press(box->BoxObject(), "Buttons/Ok");
    ASSERT_TRUE(RunUntil([&] { return ShownBox() != nullptr; })); // failed again: shown again
    EXPECT_FALSE(HandedOver());
    server.ClearFaults();
    // The other button this time, which has to retry just as Ok did.
    Press(ShownBox()->BoxObject(), "Buttons/No");
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    // The failed runs before it must not have started the game.
    EXPECT_EQ(Count("[TestGame] StartHotFix"), 1);
}

TEST_F(MainTest, CrashReporterDebugModeFollowsThePackageType) {
    struct Case {
        ZephConst::PackageType type;
        bool debug;
    };
    for (const Case c : {Case{ZephConst::PackageType::Develop, true}, Case{ZephConst::PackageType::Stable, true},
                         Case{ZephConst::PackageType::Product, false}}) {
        setting->PackageType = c.type;
        // Called directly, so neither consent nor a frame is needed, and it can be repeated with
        // another package type.
        main->InitSDK();
        EXPECT_EQ(crash->DebugMode, c.debug) << static_cast<int>(c.type);
        EXPECT_TRUE(crash->HandlerEnabled);
    }
}

TEST_F(MainTest, StoreAndAdsStartOnlyOnTheirChannel) {
    setting->ChannelType = ZephConst::ChannelType::Official;
    main->InitSDK();
    EXPECT_EQ(store->InitCount(), 0);
    EXPECT_EQ(ads->SetupCount(), 0);
    // The crash reporter does not depend on the channel and starts here too.
    EXPECT_NE(crash->Context, nullptr);

    setting->ChannelType = ZephConst::ChannelType::TapTap;
    setting->LogLevel = ZephConst::LogLevel::Debug;
    setting->GroMoreAppId = "ads-app";
    main->InitSDK();
    ASSERT_EQ(store->InitCount(), 1);
    const sdk::StoreConfig& config = *store->Config();
    EXPECT_EQ(config.ClientID, "abcdefghij01234567");
    EXPECT_EQ(config.ClientToken, "Secret0Token1Of2Forty3Characters4567890A");
    EXPECT_EQ(config.ServerURL, "https://store.example.test");
    EXPECT_EQ(config.RegionType, 0);
    EXPECT_TRUE(config.AnalyticsEnabled);
    EXPECT_EQ(config.AnalyticsChannel, "");
    EXPECT_EQ(config.GameVersion, "");
    EXPECT_FALSE(config.AdvertiserIdCollection);
    EXPECT_EQ(ads->AppId(), "ads-app");
    EXPECT_EQ(ads->AppName(), engine::Application::ProductName());
    EXPECT_TRUE(ads->Config().LogEnabled);

    setting->LogLevel = ZephConst::LogLevel::Info;
    // The settings are read anew on every call: Debug turned the ads log on, and Info turns it off
    // again.
    main->InitSDK();
    EXPECT_FALSE(ads->Config().LogEnabled);
    // Goes through the messages of all three calls, for the token must not appear in any of them,
    // not even its beginning.
    for (const auto& m : messages) EXPECT_EQ(m.Condition.find("Secret0Token"), std::string::npos) << m.Condition;
}

TEST_F(MainTest, AnUnsetStoreSettingSkipsTheStoreSdkWithAWarningNamingIt) {
    launcher::DeploySettings deploy;
    // Only one of the three values is set, so a single warning has to name both of the others.
    deploy.Set(launcher::DeploySettings::StoreClientId, "abcdefghij01234567");
    launcher::DeploySettings::Install(deploy);
    setting->ChannelType = ZephConst::ChannelType::TapTap;
    main->InitSDK();
    EXPECT_EQ(store->InitCount(), 0);
    // The skipped store SDK does not hold back the ads SDK on the same channel.
    EXPECT_EQ(ads->SetupCount(), 1);
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{"[Main] -- 未配置 tap_client_token, tap_host_api，跳过商店 SDK 初始化"}));
}

class MissingImageTest : public MainTest {
protected:
    // Works on a fresh copy of the full source, so removals do not add up from one call to the
    // next.
    static contenttest::Source Without(const std::string& address) {
        contenttest::Source source = launchertest::GameSource();
        source.erase(address);
        return source;
    }
    // The reduced source reaches the scene through the base constructor, before any frame has run.
    MissingImageTest() : MainTest(Without(kRoot + "System.Core.dll.bytes")) {}
};

TEST_F(MissingImageTest, IsLoggedAndSkipped) {
    Consented();
    ASSERT_TRUE(RunUntil([&] { return HandedOver(); }));
    // A missing image costs one error line and one load, 9 - 1 = 8, and the hand-over still takes
    // place.
    EXPECT_EQ(Conditions(engine::LogType::Error),
              std::vector<std::string>{"加载 AOT name=System.Core.dll 失败，status=Failed"});
    EXPECT_EQ(Count("LoadMetadataForAOTAssembly:"), 8);
}

class MissingGameModuleTest : public MissingImageTest {
protected:
    // The base has already been set up without System.Core; this publishes again from the full
    // source, so now only the game module is absent.
    MissingGameModuleTest() { Publish(Without(kRoot + "Vireo.HotFix.dll.bytes")); }
};

TEST_F(MissingGameModuleTest, EndsTheStartUpWithTheMessage) {
    Consented();
    // The line carries the folder address and not the module's file name.
    const std::string line = "加载 DLL name=" + kRoot + " 失败，status=Failed";
    ASSERT_TRUE(RunUntil([&] { return Logged(line); }));
    // Gives a late hand-over the chance to show itself before it is ruled out.
    RunFrames(20);
    EXPECT_FALSE(HandedOver());
    EXPECT_EQ(main->assembly, nullptr);
    engine.Shutdown();
    // With no assembly loaded, the shutdown has nothing to call in the game.
    EXPECT_FALSE(Logged("[TestGame] OnDestroy"));
}

} // namespace
