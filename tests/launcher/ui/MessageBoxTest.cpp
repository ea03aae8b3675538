/*
 * Checks the life of message boxes, which move between two static lists, shown and hidden. Show
 * takes a hidden box or builds one from the template; an answer, Close or CloseAll moves it to the
 * hidden list, and Dispose empties both. An answer runs the completion once, while closing does
 * not run it. Most tests record answers as tagged text, so a call from an old completion would be
 * recognised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ui/BuiltinResources.h"
#include "launcher/ui/MessageBox.h"
#include "platform/engine/Button.h"
#include "platform/engine/Transform.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using launcher::MessageBox;

class MessageBoxTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override { launcher::BuiltinResources::Register(); }
    // Runs before the fixture's engine is destroyed, so the boxes go while their engine still
    // exists; the static lists would otherwise reach the next test.
    void TearDown() override { MessageBox::Dispose(); }

    // Each answer is stored as tag and result, such as "a:ok" or "b:no".
    MessageBox* ShowRecording(const std::string& title, const std::string& tag) {
        return MessageBox::Show(title, "content of " + title,
                                [this, tag](bool ok) { answers.push_back(tag + (ok ? ":ok" : ":no")); }, "确定", "取消");
    }
    static std::string Label(MessageBox* box, const char* path) {
        return box->BoxObject()->GetTransform()->Find(path)->GetComponent<engine::RichText>()->GetText();
    }
    // Clicks the real button, so its wiring to the box is tested too.
    static void Press(MessageBox* box, const char* button) {
        box->BoxObject()->GetTransform()->Find(button)->GetComponent<engine::Button>()->Click();
    }

    std::vector<std::string> answers;
};

TEST_F(MessageBoxTest, ShowBuildsABoxFromTheTemplate) {
    MessageBox* box = ShowRecording("更新失败", "a");
    ASSERT_NE(box->BoxObject(), nullptr);
    EXPECT_EQ(Label(box, "Title"), "更新失败");
    EXPECT_EQ(Label(box, "Content/Text"), "content of 更新失败");
    EXPECT_EQ(Label(box, "Buttons/Ok/Text"), "确定");
    EXPECT_EQ(Label(box, "Buttons/No/Text"), "取消");
    EXPECT_TRUE(box->Visible());
    EXPECT_TRUE(box->BoxObject()->ActiveSelf());
    EXPECT_EQ(MessageBox::Showed(), (std::vector<MessageBox*>{box}));
    box->SetContent("new content");
    EXPECT_EQ(Label(box, "Content/Text"), "new content");
}

TEST_F(MessageBoxTest, PressingOkPoolsTheBoxAndAnswersExactlyOnce) {
    MessageBox* box = ShowRecording("t", "a");
    Press(box, "Buttons/Ok");
    EXPECT_TRUE(box->ok);
    EXPECT_FALSE(box->Visible());
    EXPECT_FALSE(box->BoxObject()->ActiveSelf());
    EXPECT_TRUE(MessageBox::Showed().empty());
    EXPECT_EQ(MessageBox::Hidden(), (std::vector<MessageBox*>{box}));
    box->HandleEvent(false); // a second answer calls nothing
    // The flag follows the latest call even though no completion runs for it.
    EXPECT_FALSE(box->ok);
    EXPECT_EQ(answers, (std::vector<std::string>{"a:ok"}));
    EXPECT_EQ(MessageBox::Hidden().size(), 1u); // and pools it only once
}

TEST_F(MessageBoxTest, ShowReusesAHiddenBoxWithOnlyTheNewCompletion) {
    MessageBox* first = ShowRecording("one", "a");
    first->Close();
    EXPECT_TRUE(answers.empty()); // closing does not answer
    MessageBox* again = ShowRecording("two", "b");
    EXPECT_EQ(again, first);
    EXPECT_EQ(Label(again, "Title"), "two");
    EXPECT_TRUE(again->BoxObject()->ActiveSelf());
    EXPECT_TRUE(MessageBox::Hidden().empty());
    Press(again, "Buttons/No");
    // "a" is missing, so reuse replaced the old completion instead of adding to it.
    EXPECT_EQ(answers, (std::vector<std::string>{"b:no"}));
}

TEST_F(MessageBoxTest, ClosingTwicePoolsTheBoxOnce) {
    MessageBox* box = ShowRecording("t", "a");
    box->Close();
    box->Close();
    ASSERT_EQ(MessageBox::Hidden().size(), 1u);
    MessageBox* reused = ShowRecording("u", "b");
    // If the second Close had pooled the box again, this call would get the same one.
    MessageBox* fresh = ShowRecording("v", "c");
    EXPECT_EQ(reused, box);
    EXPECT_NE(fresh, box); // not handed out twice
}

TEST_F(MessageBoxTest, ACompletionThatShowsAgainKeepsTheNewCompletion) {
    // The retry loop: each answer shows the box again (it is the pooled one).
    int shown = 0;
    // Captures itself by reference, so it must outlive the presses below. The first two answers
    // raise shown to 1 and 2 and show the box again; the third makes it 3 and leaves the box
    // hidden.
    std::function<void(bool)> retry = [&](bool) {
        if (++shown < 3) MessageBox::Show("t", "c", retry, "ok", "no");
    };
    MessageBox* box = MessageBox::Show("t", "c", retry, "ok", "no");
    Press(box, "Buttons/Ok");
    EXPECT_TRUE(box->Visible());
    // The completion set from inside the old one must survive; a box that cleared the field after
    // the call would wipe it.
    ASSERT_TRUE(static_cast<bool>(box->completed));
    Press(box, "Buttons/No");
    EXPECT_EQ(shown, 2);
    Press(box, "Buttons/Ok");
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(box->Visible());
}

TEST_F(MessageBoxTest, CloseAllPoolsEveryShownBoxInOrderWithoutAnswering) {
    MessageBox* pooled = ShowRecording("0", "z");
    pooled->Close();
    MessageBox* a = ShowRecording("a", "a"); // reuses the pooled box
    MessageBox* b = ShowRecording("b", "b");
    MessageBox* c = ShowRecording("c", "c");
    MessageBox::CloseAll();
    EXPECT_TRUE(MessageBox::Showed().empty());
    // The list follows the order of showing, with the reused box first because it was shown first.
    EXPECT_EQ(MessageBox::Hidden(), (std::vector<MessageBox*>{a, b, c}));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(static_cast<bool>(b->completed)); // kept until Show reuses the box
}

TEST_F(MessageBoxTest, DisposeDestroysEveryBoxAndShowBuildsAnew) {
    MessageBox* a = ShowRecording("a", "a");
    ShowRecording("b", "b")->Close();
    // A Ref turns false once its object is destroyed, so it can be tested where a plain pointer
    // could not.
    engine::Ref<engine::GameObject> object(a->BoxObject());
    MessageBox::Dispose();
    EXPECT_FALSE(object); // destroyed at once
    EXPECT_TRUE(MessageBox::Showed().empty());
    EXPECT_TRUE(MessageBox::Hidden().empty());
    MessageBox* fresh = ShowRecording("c", "c");
    EXPECT_EQ(Label(fresh, "Title"), "c");
    // The fresh box is the sole root object, so nothing remains of the two old ones, shown or
    // hidden.
    EXPECT_EQ(engine.RootObjects().size(), 1u);
}

TEST_F(MessageBoxTest, ADisposedBoxStaysSafeToTouchAndIsNeverPooled) {
    MessageBox* stale = ShowRecording("a", "a");
    MessageBox::Dispose();
    // The box is still used after Dispose, so Dispose may destroy its scene object but must leave
    // the MessageBox itself valid.
    EXPECT_FALSE(stale->MoveNext()); // a routine waiting on it ends
    stale->Close();
    EXPECT_TRUE(MessageBox::Hidden().empty());
    EXPECT_THROW(stale->SetContent("x"), corelib::NullReferenceException);
    // The old box is still held here, and a new Show must not hand it out again.
    EXPECT_NE(ShowRecording("b", "b"), stale);
}

// This lets a routine wait on a box: MoveNext stays true while it is shown, and Current has no
// value to give.
TEST_F(MessageBoxTest, AsAnEnumeratorItAdvancesWhileShown) {
    MessageBox* box = ShowRecording("t", "a");
    EXPECT_TRUE(box->MoveNext());
    EXPECT_EQ(box->Current(), nullptr);
    box->Close();
    EXPECT_FALSE(box->MoveNext());
}

TEST_F(MessageBoxTest, BoxesSurviveSceneLoads) {
    MessageBox* box = ShowRecording("t", "a");
    engine.LoadScene(nullptr);
    EXPECT_NE(box->BoxObject(), nullptr);
}

TEST_F(MessageBoxTest, APooledBoxWhoseObjectWasDestroyedIsReplaced) {
    MessageBox* box = ShowRecording("t", "a");
    box->Close();
    // Destroys the object behind the pool's back, so Show has to notice that the hidden box has
    // lost it. Whether the same MessageBox is rebuilt or another returned is left open.
    engine.DestroyImmediate(box->BoxObject());
    MessageBox* next = ShowRecording("u", "b");
    ASSERT_NE(next->BoxObject(), nullptr);
    EXPECT_EQ(Label(next, "Title"), "u");
}

} // namespace
