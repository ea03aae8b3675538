/*
 * Runs the launcher's first scene on a test engine and checks the loading view, the consent
 * dialog, link clicks and the placement of UIWorld. ShowDialog builds a dialog under the scene's
 * dialog parent; clicks then go through the engine to its handlers, and an address it opens ends
 * up in the opened list through the configured opener. The tests judge the outcome from that list,
 * the stored preferences, the quit request and which objects are active. Destruction takes effect
 * when a frame runs, so a closed dialog can still be inspected before that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/DeploySettings.h"
#include "launcher/Main.h"
#include "launcher/ui/BuiltinResources.h"
#include "launcher/ui/TMPPointerClick.h"
#include "launcher/ui/UILoading.h"
#include "launcher/ui/UIPermission.h"
#include "launcher/ui/UIWorld.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Resources.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;
using launcher::UILoading;
using launcher::UIPermission;

// The first scene with Main, its dialog parent and the loading view, on an
// engine that records the addresses it is asked to open.
class LauncherUiTest : public ::testing::Test {
protected:
    // The body runs once the members are built, so the engine exists before the first object is
    // created in it.
    LauncherUiTest() : engine(Config()) {
        engine::Log::SetEcho(nullptr);
        launcher::BuiltinResources::Register();
        launcher::DeploySettings settings;
        // The capitals in the host and the space in the path let the link test see that an address
        // is normalised before it is opened.
        settings.Set(launcher::DeploySettings::PrivacyPolicyUrl, "https://Pages.Example.TEST/privacy policy");
        settings.Set(launcher::DeploySettings::UserAgreementUrl, "https://pages.example.test/agreement");
        launcher::DeploySettings::Install(settings);
        GameObject* mainObject = GameObject::Create("Main");
        mainObject->AddComponent<launcher::Main>();
        GameObject* canvas = GameObject::Create("UICanvas");
        canvas->GetTransform()->SetParent(mainObject->GetTransform());
        dialogParent = GameObject::Create("Dialog");
        dialogParent->GetTransform()->SetParent(canvas->GetTransform());
        loading = launcher::BuiltinResources::BuildLoadingView(*GameObject::Create("LoadingView"));
    }

    engine::EngineConfig Config() {
        engine::EngineConfig config = enginetest::TestConfig(folder.Path(), std::make_shared<engine::ManualClock>());
        // The lambda keeps a pointer to the fixture and appends to opened; returning true reports
        // the page as opened, though no browser is started.
        config.UrlOpener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        return config;
    }

    // The component is added to the finished view, and OnLoad comes last. With isFirst true it
    // wires the buttons and links; with false it leaves them without effect.
    UIPermission* ShowDialog(bool isFirst) {
        GameObject* view = engine.Instantiate(*engine::Resources::Load("PermissionView"), dialogParent->GetTransform());
        UIPermission* dialog = view->AddComponent<UIPermission>();
        dialog->OnLoad(isFirst);
        return dialog;
    }
    // Asks the text where the link lies on screen and clicks there. The null camera fits because
    // the tests using this helper leave Main's UICamera unset. In the dialog's own text, index 0
    // is the privacy policy and 1 the user agreement.
    void ClickLink(UIPermission* dialog, std::size_t index) {
        const engine::Vector3 at = dialog->tmp_Content->LinkScreenPoint(index, nullptr);
        engine.SendPointerClick(dialog->tmp_Content->GetGameObject(), {at.X, at.Y});
    }

    // The order of these members matters. Config reads folder while engine is being constructed,
    // and the opener writes to opened, so both must be declared before engine; they are then also
    // destroyed after it.
    enginetest::TempFolder folder;
    std::vector<std::string> opened;
    engine::Engine engine;
    // Both pointers are filled in by the constructor body and refer to objects in the engine's
    // scene; the fixture does not delete them.
    GameObject* dialogParent = nullptr;
    UILoading* loading = nullptr;
};

TEST_F(LauncherUiTest, TheLoadingViewBindsItsChildrenAndSetsTextAndBar) {
    EXPECT_EQ(UILoading::Instance(), loading);
    ASSERT_TRUE(loading->img_Bg);
    loading->SetData("正在下载更新：1 / 2", 0.5f);
    EXPECT_EQ(loading->txt_Tips->GetText(), "正在下载更新：1 / 2");
    EXPECT_FLOAT_EQ(loading->slider_Process->Value(), 0.5f);
    // The overload without a text moves the bar and must leave the earlier tip in place.
    loading->SetData(0.75f);
    EXPECT_EQ(loading->txt_Tips->GetText(), "正在下载更新：1 / 2");
    EXPECT_FLOAT_EQ(loading->slider_Process->Value(), 0.75f);
    loading->Hide();
    EXPECT_FALSE(loading->GetGameObject()->ActiveSelf());
    loading->Show();
    EXPECT_TRUE(loading->GetGameObject()->ActiveSelf());
}

TEST_F(LauncherUiTest, AViewWithoutItsChildrenFailsToBindWithANullReference) {
    std::vector<std::string> errors;
    // The failed bind does not reach the caller as a C++ exception. It arrives as a log entry of
    // type Exception, so the handler has to be in place before the component is added.
    const auto handler = engine::Log::AddHandler([&](const std::string& c, const std::string&, engine::LogType t) {
        if (t == engine::LogType::Exception) errors.push_back(c);
    });
    GameObject::Create("Bare")->AddComponent<UILoading>();
    // The handler refers to the local errors vector, so it is removed before that vector goes out
    // of scope.
    engine::Log::RemoveHandler(handler);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(errors[0].rfind("NullReferenceException", 0), 0u) << errors[0];
}

TEST_F(LauncherUiTest, AcceptingStoresConsentClosesTheDialogAndShowsTheLoadingView) {
    UIPermission* dialog = ShowDialog(true);
    EXPECT_FALSE(loading->GetGameObject()->ActiveSelf()); // OnLoad hides it
    EXPECT_EQ(dialog->tmp_Ok->GetText(), "同意");
    EXPECT_EQ(dialog->tmp_Cancel->GetText(), "拒绝");
    GameObject* view = dialog->GetGameObject();
    dialog->btn_Ok->Click();
    EXPECT_EQ(engine.Prefs().GetInt("FirstEnterGame", 0), 1);
    // The click only marks the view for destruction. That is why the dialog's buttons can be
    // clicked again below, and why the view is gone only after RunFrame.
    EXPECT_TRUE(view->IsPendingDestroy());
    EXPECT_TRUE(loading->GetGameObject()->ActiveSelf());
    // A second answer in the same frame does nothing (no second SDK start-up, no quit).
    loading->Hide();
    // The loading view was hidden again just before, so an acceptance handled twice would show
    // itself by making the view active.
    dialog->btn_Ok->Click();
    dialog->btn_Cancel->Click();
    EXPECT_FALSE(loading->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(engine.QuitRequested());
    engine.RunFrame();
    EXPECT_EQ(engine.FindGameObject("PermissionView"), nullptr);
    EXPECT_EQ(dialogParent->GetTransform()->ChildCount(), 0u);
}

TEST_F(LauncherUiTest, DecliningQuits) {
    UIPermission* dialog = ShowDialog(true);
    dialog->btn_Cancel->Click();
    EXPECT_TRUE(engine.QuitRequested());
    EXPECT_TRUE(UIPermission::Declined());
    // Declining stores nothing, whereas accepting stores 1 under this key.
    EXPECT_FALSE(engine.Prefs().HasKey("FirstEnterGame"));
}

TEST_F(LauncherUiTest, ALinkWhosePageIsNotConfiguredSaysSoAndOpensNothing) {
    // Install replaces the whole set, so the policy address given by the constructor is no longer
    // found.
    launcher::DeploySettings only;
    only.Set(launcher::DeploySettings::UserAgreementUrl, "https://pages.example.test/agreement");
    launcher::DeploySettings::Install(only);
    std::vector<std::string> warnings;
    const auto handler = engine::Log::AddHandler([&](const std::string& c, const std::string&, engine::LogType t) {
        if (t == engine::LogType::Warning) warnings.push_back(c);
    });
    UIPermission* dialog = ShowDialog(true);
    // The policy link must produce only the warning. The agreement link after it must still open,
    // which shows that one missing page does not block the other.
    ClickLink(dialog, 0);
    ClickLink(dialog, 1);
    engine::Log::RemoveHandler(handler);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://pages.example.test/agreement"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"[Launcher] privacy_policy_url is not set in the installation's deployment "
                                                  "settings: the privacy policy page cannot be opened."}));
}

TEST_F(LauncherUiTest, LinksOpenTheirPagesAndNothingElseDoes) {
    UIPermission* dialog = ShowDialog(true);
    ClickLink(dialog, 0);
    ClickLink(dialog, 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://pages.example.test/privacy%20policy",
                                                "https://pages.example.test/agreement"}));
    engine.SendPointerClick(dialog->tmp_Content->GetGameObject(), {-5000.0f, -5000.0f}); // outside every link
    // This click does hit a link, but its id is one the dialog does not know, so the count must
    // stay at two.
    dialog->tmp_Content->SetText("<link=\"other\">其他</link>");
    ClickLink(dialog, 0);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(LauncherUiTest, ADialogLoadedAsNotFirstHidesTheLoadingViewAndWiresNothing) {
    // Shown first, so that the check after ShowDialog proves OnLoad hid it.
    loading->Show();
    UIPermission* dialog = ShowDialog(false);
    EXPECT_FALSE(loading->GetGameObject()->ActiveSelf());
    dialog->btn_Ok->Click();
    dialog->btn_Cancel->Click();
    ClickLink(dialog, 0);
    EXPECT_FALSE(engine.Prefs().HasKey("FirstEnterGame"));
    EXPECT_FALSE(dialog->GetGameObject()->IsPendingDestroy());
    EXPECT_FALSE(engine.QuitRequested());
    EXPECT_TRUE(opened.empty());
}

TEST_F(LauncherUiTest, LinkClicksAreHitTestedThroughMainsUiCamera) {
    GameObject* cameraObject = GameObject::Create("UICamera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetOrthographicSize(480.0f); // world units are half the screen pixels
    launcher::Main::Instance()->UICamera = camera;
    GameObject* label = GameObject::Create("Label", engine::TransformKind::Rect);
    label->AddComponent<engine::RichText>()->SetText("<link=\"a\">AAAA</link>");
    auto* click = label->AddComponent<launcher::TMPPointerClick>();
    std::vector<std::string> clicked;
    click->OnClick = [&](const engine::LinkInfo& link) { clicked.push_back(link.GetLinkID()); };
    // Gives the same link's position twice, projected through the camera and without it. The two
    // points differ, so only a hit test that uses Main's UICamera ignores the first click and
    // accepts the second, leaving exactly one entry.
    const engine::Vector3 through = label->GetComponent<engine::RichText>()->LinkScreenPoint(0, camera);
    const engine::Vector3 without = label->GetComponent<engine::RichText>()->LinkScreenPoint(0, nullptr);
    engine.SendPointerClick(label, {without.X, without.Y}); // where it would be with no camera: a miss
    engine.SendPointerClick(label, {through.X, through.Y});
    EXPECT_EQ(clicked, (std::vector<std::string>{"a"}));
    click->OnClick = nullptr;
    engine.SendPointerClick(label, {through.X, through.Y}); // no callback: nothing happens
}

TEST(UIPermissionUrlTest, AddressesAreNormalisedLikeAWebRequest) {
    // Outer spaces are dropped, and scheme and host become lower case, while path, query and
    // fragment keep their case. A space inside turns into %20, and é into %C3%A9, its two UTF-8
    // bytes. Empty input stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTPS://Pages.Example.TEST/A Path/x?q=é  ", "https://pages.example.test/A%20Path/x?q=%C3%A9"},
        {"http://HOST", "http://host"},
        {"https://h/Keep/Case?A=B#Frag", "https://h/Keep/Case?A=B#Frag"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(UIPermission::NormalizeUrl(input), expected) << input;
}

TEST_F(LauncherUiTest, UIWorldShowsUnderANewParentFirstAmongItsSiblings) {
    GameObject* parent = GameObject::Create("Parent");
    // The sibling is attached first, so index 0 for the shown object means it was moved to the
    // front and not merely appended.
    GameObject::Create("Sibling")->GetTransform()->SetParent(parent->GetTransform());
    // With the parent at x = 100, keeping the world position would change the child's local x from
    // 1 to -99. The check for 1 below therefore tells the two ways of reparenting apart.
    parent->GetTransform()->SetLocalPosition({100.0f, 0.0f, 0.0f});
    GameObject* object = GameObject::Create("World");
    object->GetTransform()->SetLocalPosition({1.0f, 2.0f, 0.0f});
    auto* world = object->AddComponent<launcher::UIWorld>();
    world->Hide();
    EXPECT_FALSE(object->ActiveSelf());
    world->Show(parent->GetTransform());
    EXPECT_EQ(object->GetTransform()->Parent(), parent->GetTransform());
    EXPECT_EQ(object->GetTransform()->GetSiblingIndex(), 0u);
    EXPECT_FLOAT_EQ(object->GetTransform()->LocalPosition().X, 1.0f); // local placement kept
    EXPECT_TRUE(object->ActiveSelf());

    // Without a transform it only reorders and activates.
    GameObject* root = GameObject::Create("Root");
    auto* other = root->AddComponent<launcher::UIWorld>();
    root->SetActive(false);
    other->Show();
    EXPECT_EQ(root->GetTransform()->Parent(), nullptr);
    // Main and other parentless objects were created earlier, so index 0 shows that the move to
    // the front also works among root objects.
    EXPECT_EQ(root->GetTransform()->GetSiblingIndex(), 0u);
    EXPECT_TRUE(root->ActiveSelf());
}

} // namespace
