/*
 * Checks the UI components one by one: rich text parsing and link hit tests, button listeners,
 * slider limits, and the delivery of clicks and size changes to components. The last tests cover
 * the application services, namely the URL filter, paths, product name and clock. The fixture
 * supplies the engine, a folder and a clock that the tests set and advance by hand, so times and
 * paths are predictable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/IPointerClickHandler.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/RichText.h"
#include "platform/engine/Slider.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;

class WidgetsTest : public ::testing::Test, public enginetest::EngineFixture {};

TEST_F(WidgetsTest, RichTextRecordsLinksAndDropsStyleTags) {
    auto* text = GameObject::Create("T", engine::TransformKind::Rect)->AddComponent<engine::RichText>();
    // The link ID may be quoted or bare. The bold tags disappear from the parsed text, while the
    // unknown tag <x> stays as ordinary characters.
    text->SetText("Read <b>the</b> <link=\"privacy\">隐私政策</link> and <link=protocol>terms</link> <x>");
    EXPECT_EQ(text->ParsedText(), "Read the 隐私政策 and terms <x>");
    ASSERT_EQ(text->GetLinkInfo().size(), 2u);
    EXPECT_EQ(text->GetLinkInfo()[0].GetLinkID(), "privacy");
    EXPECT_EQ(text->GetLinkInfo()[0].GetLinkText(), "隐私政策");
    // Positions count characters of the parsed text, not bytes of the source: "Read the " is 9
    // characters once the tags are gone, and the link text counts as 4 although it takes 12 bytes
    // in UTF-8.
    EXPECT_EQ(text->GetLinkInfo()[0].LinkTextFirstCharacterIndex, 9);
    EXPECT_EQ(text->GetLinkInfo()[0].LinkTextLength, 4);
    EXPECT_EQ(text->GetLinkInfo()[1].GetLinkID(), "protocol");
}

TEST_F(WidgetsTest, RichTextHitTestThroughACamera) {
    GameObject* camObject = GameObject::Create("Camera");
    auto* camera = camObject->AddComponent<engine::Camera>();
    GameObject* label = GameObject::Create("Label", engine::TransformKind::Rect);
    // The rectangle is centred on the object's position, so at (100, 50) it covers x from -100 to
    // 300 and y from -50 to 150. The points below are built from its left and top edges.
    static_cast<engine::RectTransform*>(label->GetTransform())->SetSizeDelta({400, 200});
    label->GetTransform()->SetLocalPosition({100, 50, 0});
    auto* text = label->AddComponent<engine::RichText>();
    text->SetFontSize(40);
    text->SetText("ab <link=\"x\">cd</link>");
    // Cells are 20 wide: "c" spans x in [-40, -20] from the rectangle's left edge at -100.
    const engine::Vector3 onLink = camera->WorldToScreenPoint({100 - 200 + 70, 50 + 100 - 20, 0});
    // An offset of 10 gives x = -90, the middle of the first cell, which holds "a" and lies before
    // the link.
    const engine::Vector3 offLink = camera->WorldToScreenPoint({100 - 200 + 10, 50 + 100 - 20, 0});
    EXPECT_EQ(text->FindIntersectingLink(onLink, camera), 0);
    EXPECT_EQ(text->FindIntersectingLink(offLink, camera), -1);
    // Round trip: the screen point reported for a link must hit that same link.
    EXPECT_EQ(text->FindIntersectingLink(text->LinkScreenPoint(0, camera), camera), 0);
}

TEST_F(WidgetsTest, ButtonCallsListenersOnlyWhenItCanBeClicked) {
    GameObject* go = GameObject::Create("B", engine::TransformKind::Rect);
    auto* button = go->AddComponent<engine::Button>();
    std::vector<int> clicks;
    button->AddListener([&] { clicks.push_back(1); });
    // The returned id is what RemoveListener needs later to drop this one listener and leave the
    // other in place.
    const auto id = button->AddListener([&] { clicks.push_back(2); });
    button->Click();
    button->RemoveListener(id);
    button->SetInteractable(false);
    button->Click();
    button->SetInteractable(true);
    go->SetActive(false);
    button->Click();
    go->SetActive(true);
    button->Click();
    // The first click runs both listeners in the order they were added. The clicks made while the
    // button was not interactable or its object inactive add nothing, and the last one reaches the
    // remaining listener.
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1}));
}

TEST_F(WidgetsTest, SliderClampsToItsRange) {
    auto* slider = GameObject::Create("S")->AddComponent<engine::Slider>();
    // The slider's range is 0 to 1 unless set otherwise, and values outside it move to the nearer
    // end instead of being refused.
    slider->SetValue(1.5f);
    EXPECT_EQ(slider->Value(), 1.0f);
    slider->SetValue(-1.0f);
    EXPECT_EQ(slider->Value(), 0.0f);
}

TEST_F(WidgetsTest, PointerClicksAndSizeChangesReachComponents) {
    class Watcher : public engine::Component, public engine::IPointerClickHandler {
    public:
        int clicks = 0;
        int resizes = 0;
        void OnPointerClick(const engine::PointerEventData&) override { ++clicks; }

    protected:
        void OnRectTransformDimensionsChange() override { ++resizes; }
    };
    GameObject* go = GameObject::Create("W", engine::TransformKind::Rect);
    auto* watcher = go->AddComponent<Watcher>();
    engine.SendPointerClick(go, {1, 2});
    auto* rect = static_cast<engine::RectTransform*>(go->GetTransform());
    rect->SetSizeDelta({10, 10});
    // Setting the same size again is no change, so it must not notify a second time; the resize
    // count stays at 1.
    rect->SetSizeDelta({10, 10});
    EXPECT_EQ(watcher->clicks, 1);
    EXPECT_EQ(watcher->resizes, 1);
}

TEST_F(WidgetsTest, OpenUrlAcceptsOnlyHttpAndHttps) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme is compared without regard to case, and something must follow it. Spaces and line
    // breaks are refused even when the scheme is right.
    const Case cases[] = {{"https://example.invalid/privacy", true}, {"HTTP://example.invalid/", true},
                          {"file:///etc/passwd", false},           {"javascript:alert(1)", false},
                          {"https://", false},                     {"https://a b", false},
                          {"https://x/\n--flag", false},           {"", false}};
    for (const auto& c : cases) EXPECT_EQ(engine::Application::IsOpenableUrl(c.url), c.openable) << c.url;
}

TEST_F(WidgetsTest, ApplicationServicesComeFromTheConfiguration) {
    EXPECT_EQ(engine::Application::DataPath(), folder.Path().string());
    EXPECT_EQ(engine::Application::PersistentDataPath(), folder.Path().string());
    EXPECT_FALSE(engine::Application::IsMobilePlatform());
    EXPECT_EQ(engine::Application::ProductName(), "Vireo");
    // Every field has a different value, so a swapped month and day or a wrong time field would
    // show in the text. The month comes first.
    clock->SetLocal({2026, 3, 4, 5, 6, 7});
    EXPECT_EQ(engine::Application::LocalDateTimeText(), "03/04/2026 05:06:07");
    // Startup time counts what was advanced, in seconds. Setting the local date above did not add
    // to it.
    clock->Advance(1.5);
    EXPECT_FLOAT_EQ(engine::Application::RealtimeSinceStartup(), 1.5f);
}

} // namespace
