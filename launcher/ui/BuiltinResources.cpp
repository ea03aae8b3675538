/*
 * Builds the launcher's user interface trees in code. Register stores two builder functions by
 * name, and each fills a root object it is given; BuildLoadingView works directly on a root from
 * its caller. All of them place their parts through Child, so positions are relative to the
 * parent. Object names act as lookup paths for other code and must change together with it.
 */
#include "launcher/ui/BuiltinResources.h"

#include "launcher/ui/TMPPointerClick.h"
#include "launcher/ui/UILoading.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Resources.h"
#include "platform/engine/RichText.h"

namespace launcher {

namespace {

using engine::GameObject;
using engine::TransformKind;

// Creates the object with a rectangle transform, which is what makes the cast to RectTransform
// below valid. The parent is set before the position, because the position is local to that
// parent.
GameObject* Child(GameObject& parent, const char* name, engine::Vector3 at, engine::Vector2 size) {
    GameObject* child = GameObject::Create(name, TransformKind::Rect);
    child->GetTransform()->SetParent(parent.GetTransform(), false);
    child->GetTransform()->SetLocalPosition(at);
    static_cast<engine::RectTransform*>(child->GetTransform())->SetSizeDelta(size);
    return child;
}

// MessageBox finds its parts by the paths "Title", "Content/Text", "Buttons/Ok" and "Buttons/No",
// plus the "Text" below each button; renaming one makes its constructor throw. The labels stay
// empty here because MessageBox sets their text whenever it shows a box.
void BuildMessageBox(GameObject& root) {
    static_cast<engine::RectTransform*>(root.GetTransform())->SetSizeDelta({800, 500});
    root.AddComponent<engine::Image>()->SetSprite("MessageBoxBackground");
    Child(root, "Title", {0, 190, 0}, {720, 60})->AddComponent<engine::RichText>();
    GameObject* content = Child(root, "Content", {0, 40, 0}, {720, 220});
    Child(*content, "Text", {0, 0, 0}, {720, 220})->AddComponent<engine::RichText>();
    GameObject* buttons = Child(root, "Buttons", {0, -180, 0}, {720, 100});
    // Taking positions as centres, this button spans x from 30 to 330 and the other from -330 to
    // -30. That leaves a gap of 60 between them and fits the row, which reaches from -360 to 360.
    GameObject* okButton = Child(*buttons, "Ok", {180, 0, 0}, {300, 90});
    okButton->AddComponent<engine::Image>()->SetSprite("ButtonOk");
    okButton->AddComponent<engine::Button>();
    Child(*okButton, "Text", {0, 0, 0}, {280, 80})->AddComponent<engine::RichText>();
    GameObject* noButton = Child(*buttons, "No", {-180, 0, 0}, {300, 90});
    noButton->AddComponent<engine::Image>()->SetSprite("ButtonNo");
    noButton->AddComponent<engine::Button>();
    Child(*noButton, "Text", {0, 0, 0}, {280, 80})->AddComponent<engine::RichText>();
}

// Unlike the message box buttons, these get their caption while being built. The label's object
// name is a parameter because each caller gives it a different one.
GameObject* CaptionedButton(GameObject& parent, const char* name, const char* captionName, const char* caption,
                            engine::Vector3 at) {
    GameObject* button = Child(parent, name, at, {300, 90});
    button->AddComponent<engine::Image>()->SetSprite("Button");
    button->AddComponent<engine::Button>();
    Child(*button, captionName, {0, 0, 0}, {280, 80})->AddComponent<engine::RichText>()->SetText(caption);
    return button;
}

// The first-start consent dialog. Its content label is where link clicks are
// taken; the link-click component joins it with the dialog's own code.
void BuildPermissionView(GameObject& root) {
    static_cast<engine::RectTransform*>(root.GetTransform())->SetSizeDelta({1080, 1920});
    GameObject* window = Child(root, "Bg_Window", {0, 0, 0}, {900, 700});
    window->AddComponent<engine::Image>()->SetSprite("PermissionWindow");
    GameObject* content = Child(*window, "@tmp_Content", {0, 80, 0}, {800, 420});
    content->AddComponent<TMPPointerClick>();
    // The link ids "privacy" and "protocol" are part of the text, so code that reacts to a click
    // has to match these exact strings.
    content->AddComponent<engine::RichText>()->SetText("欢迎！请在使用前阅读并同意<link=\"privacy\">《隐私政策》</link>和"
                  "<link=\"protocol\">《用户协议》</link>。");
    CaptionedButton(*window, "@btn_Cancel", "@tmp_Cancel", "拒绝", {-200, -260, 0});
    CaptionedButton(*window, "@btn_Ok", "@tmp_Ok", "同意", {200, -260, 0});
}

} // namespace

UILoading* BuiltinResources::BuildLoadingView(GameObject& root) {
    GameObject* inner = Child(root, "@root", {0, 0, 0}, {1080, 1920});
    Child(*inner, "@img_Bg", {0, 0, 0}, {1080, 1920})->AddComponent<engine::Image>()->SetSprite("LoadingBackground");
    Child(*inner, "@txt_Tips", {0, -700, 0}, {900, 60})->AddComponent<engine::Text>();
    Child(*inner, "@slider_Process", {0, -780, 0}, {900, 30})->AddComponent<engine::Slider>();
    // The view is added after its children exist, so that a lookup by path made while it is being
    // added can find them.
    return root.AddComponent<UILoading>();
}

// Must run before the first MessageBox is shown, since that constructor loads "MessageBox" by name
// and throws when nothing is stored. The Rect kind is needed because both builders cast the root's
// transform to RectTransform.
void BuiltinResources::Register() {
    engine::Resources::Register("MessageBox", TransformKind::Rect, BuildMessageBox);
    engine::Resources::Register("PermissionView", TransformKind::Rect, BuildPermissionView);
}

} // namespace launcher
