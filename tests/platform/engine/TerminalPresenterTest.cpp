/*
 * Drives the presenter that turns a scene into terminal text, and compares what it prints and
 * which callbacks fire. The fixture registers a dialog prefab and creates a camera; a test
 * instantiates the dialog or builds a loading view, then calls Present once per frame it wants to
 * simulate. Answers come from a scripted list instead of a keyboard, and output gathers in one
 * string stream. Dialogs consume answers, while progress views only print.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/IPointerClickHandler.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Resources.h"
#include "platform/engine/RichText.h"
#include "platform/engine/ScriptedAnswers.h"
#include "platform/engine/Slider.h"
#include "platform/engine/TerminalPresenter.h"
#include "platform/engine/Text.h"
#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::GameObject;

// Stands in for a dialog's link handler: it turns the click position back into a link index
// through the scene's camera, so a recorded hit shows that the presenter clicked where the link
// really is.
class LinkCatcher : public engine::Component, public engine::IPointerClickHandler {
public:
    std::vector<int> hits;
    void OnPointerClick(const engine::PointerEventData& data) override {
        hits.push_back(GetComponent<engine::RichText>()->FindIntersectingLink({data.Position.X, data.Position.Y, 0},
                                                                               engine::Engine::Current().FindObjectOfType<engine::Camera>()));
    }
};

GameObject* Child(GameObject& parent, const char* name) {
    GameObject* child = GameObject::Create(name, engine::TransformKind::Rect);
    child->GetTransform()->SetParent(parent.GetTransform(), false);
    return child;
}

// In the tests "engine." is the fixture's member and "engine::" the namespace; lookup before "::"
// ignores objects, so the two don't clash.
class TerminalPresenterTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override {
        engine::Resources::Register("PresenterTest.Dialog", engine::TransformKind::Rect, [](GameObject& root) {
            Child(root, "Title")->AddComponent<engine::Text>()->SetText("Consent");
            auto* content = Child(root, "Content");
            static_cast<engine::RectTransform*>(content->GetTransform())->SetSizeDelta({800, 200});
            content->AddComponent<engine::RichText>()->SetText("Read the <link=\"privacy\">policy</link>.");
            content->AddComponent<LinkCatcher>();
            for (const char* name : {"Ok", "No"}) {
                GameObject* button = Child(root, name);
                button->AddComponent<engine::Button>();
                // The caption differs from the object name ("Ok!" against "Ok"), so an answer of
                // "Ok!" can only match by caption.
                Child(*button, "Text")->AddComponent<engine::RichText>()->SetText(std::string(name) + "!");
            }
        });
        GameObject::Create("Camera")->AddComponent<engine::Camera>();
    }
    engine::TerminalPresenter Presenter(std::vector<std::string> answers) {
        // With false as the last argument each changed progress line is printed whole with a
        // newline; the live test passes true to redraw in place.
        return engine::TerminalPresenter(out, std::make_unique<engine::ScriptedAnswers>(std::move(answers)), false);
    }
    std::ostringstream out;
};

TEST_F(TerminalPresenterTest, ADialogBecomesAPromptAnsweredByCaptionNumberOrLink) {
    GameObject* dialog = engine.Instantiate(*engine::Resources::Load("PresenterTest.Dialog"));
    std::vector<std::string> clicked;
    dialog->GetTransform()->Find("Ok")->GetComponent<engine::Button>()->AddListener([&] { clicked.push_back("ok"); });
    dialog->GetTransform()->Find("No")->GetComponent<engine::Button>()->AddListener([&] { clicked.push_back("no"); });
    // The first Present takes two answers: "9" is outside 1-3 and brings the "choose 1-3" hint,
    // then "privacy" picks the link by its id. The second takes "2", the No button, and the third
    // "Ok!", hence the order no, ok.
    auto presenter = Presenter({"9", "privacy", "2", "Ok!"});
    presenter.Present(engine); // "9" is refused, then the link
    presenter.Present(engine);
    presenter.Present(engine);
    EXPECT_EQ(clicked, (std::vector<std::string>{"no", "ok"}));
    EXPECT_EQ(dialog->GetTransform()->Find("Content")->GetComponent<LinkCatcher>()->hits, (std::vector<int>{0}));
    const std::string shown = out.str();
    // Links are numbered after the buttons, and the markup is gone from the body text.
    EXPECT_NE(shown.find("== Consent ==\nRead the policy.\n  1) Ok!\n  2) No!\n  3) policy [privacy]\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("choose 1-3"), std::string::npos);
}

TEST_F(TerminalPresenterTest, RunningOutOfAnswersQuits) {
    engine.Instantiate(*engine::Resources::Load("PresenterTest.Dialog"));
    // With no answers left, a dialog could never be dismissed, so the presenter must ask the
    // engine to quit.
    auto presenter = Presenter({});
    presenter.Present(engine);
    EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(TerminalPresenterTest, ASliderBecomesAProgressLineWhenNoDialogIsShown) {
    GameObject* view = GameObject::Create("Loading", engine::TransformKind::Rect);
    auto* tips = Child(*view, "Tips")->AddComponent<engine::Text>();
    auto* slider = Child(*view, "Bar")->AddComponent<engine::Slider>();
    tips->SetText("正在下载更新：5 / 10");
    slider->SetValue(0.5f);
    auto presenter = Presenter({});
    presenter.Present(engine);
    presenter.Present(engine); // unchanged: not printed again
    slider->SetValue(1.0f);
    presenter.Present(engine);
    // The bar has 20 cells, so 0.5 fills 10 of them.
    EXPECT_EQ(out.str(), "正在下载更新：5 / 10 [##########----------] 50%\n正在下载更新：5 / 10 [####################] 100%\n");
    // The answer list was empty here too, but a progress view asks nothing and so must not quit.
    EXPECT_FALSE(engine.QuitRequested());
}

TEST_F(TerminalPresenterTest, ALiveProgressLineIsEndedBeforeALogLineAndItsPercentageShownOnce) {
    GameObject* view = GameObject::Create("Loading", engine::TransformKind::Rect);
    auto* tips = Child(*view, "Tips")->AddComponent<engine::Text>();
    auto* slider = Child(*view, "Bar")->AddComponent<engine::Slider>();
    // The terminal shows both: the log's echo and the presenter's line.
    engine::Log::SetEcho(&out);
    {
        engine::TerminalPresenter presenter(out, std::make_unique<engine::ScriptedAnswers>(std::vector<std::string>{}), true);
        presenter.Present(engine); // nothing to show yet: no empty line
        // This text already ends in a percentage, so none is added after the bar; the later "5 /
        // 10" has none and gets 50%.
        tips->SetText("正在初始化更新...0%");
        presenter.Present(engine);
        engine::Log::Info("check catalog status Succeeded");
        presenter.Present(engine); // the line comes back after the log line
        tips->SetText("正在下载更新：5 / 10");
        slider->SetValue(0.5f);
        presenter.Present(engine);
    }
    // The presenter is destroyed by now. Its live line must have been ended exactly once, and
    // logging must no longer depend on it.
    engine::Log::Info("after the presenter");
    // The log was given a pointer to out, which dies with the fixture, so the echo is detached
    // first.
    engine::Log::SetEcho(nullptr);
    // "\r" returns to the start of the line and "\x1b[K" erases the rest of it, so a shorter text
    // leaves no remains of a longer one. A newline appears only where a log line follows.
    EXPECT_EQ(out.str(), "\r正在初始化更新...0% [--------------------]\x1b[K\n"
                         "[Log] check catalog status Succeeded\n"
                         "\r正在初始化更新...0% [--------------------]\x1b[K"
                         "\r正在下载更新：5 / 10 [##########----------] 50%\x1b[K\n"
                         "[Log] after the presenter\n");
}

} // namespace
