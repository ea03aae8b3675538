/*
 * Shows an engine's scene as text, one frame at a time. Present looks for a usable button first:
 * if there is one, its dialog is printed as a numbered menu and the answer becomes a click;
 * otherwise the first visible slider is drawn as a progress bar. Both walk the object tree in the
 * same order, and first matches decide what is shown. The open progress line shares the terminal
 * with the log's echo, so lineMutex_ guards its state, and code holding that mutex must not call
 * Log.
 */
#include "platform/engine/TerminalPresenter.h"

#include <cmath>
#include <vector>

#include "platform/corelib/Trim.h"
#include "platform/engine/Button.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RichText.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/Transform.h"

namespace engine {

namespace {

// Objects below (and including) the root in tree order.
void Collect(Transform* at, std::vector<GameObject*>& out) {
    out.push_back(at->GetGameObject());
    // A parent goes in before its children, and the first-match searches below depend on this
    // order.
    for (Transform* child : at->Children()) Collect(child, out);
}

std::vector<GameObject*> TreeOrder(Engine& engine) {
    std::vector<GameObject*> all;
    for (GameObject* root : engine.RootObjects()) Collect(root->GetTransform(), all);
    return all;
}

// The dialog an object belongs to: its nearest template instance, else its scene tree.
GameObject* GroupOf(GameObject* object) {
    for (Transform* t = object->GetTransform(); t; t = t->Parent()) {
        if (!t->GetGameObject()->TemplateName().empty()) return t->GetGameObject();
    }
    return object->GetTransform()->Root()->GetGameObject();
}

bool Visible(const Component* c) { return c && c->IsActiveAndEnabled(); }

std::string LabelText(GameObject* object) {
    if (auto* t = object->GetComponent<Text>(); Visible(t)) return t->GetText();
    if (auto* r = object->GetComponent<RichText>(); Visible(r)) return r->ParsedText();
    return {};
}

bool HasLabel(GameObject* object) {
    return Visible(object->GetComponent<Text>()) || Visible(object->GetComponent<RichText>());
}

bool InsideButton(GameObject* object, GameObject* group) {
    for (Transform* t = object->GetTransform(); t; t = t->Parent()) {
        // Tested before the stop at the group, so a group that is itself a button counts, while
        // buttons above it do not.
        if (t->GetGameObject()->GetComponent<Button>()) return true;
        if (t->GetGameObject() == group) break;
    }
    return false;
}

std::string Caption(Button* button) {
    std::vector<GameObject*> below;
    Collect(button->GetTransform(), below);
    for (GameObject* o : below) {
        if (HasLabel(o)) return LabelText(o);
    }
    return button->GetGameObject()->Name();
}

struct Choice {
    std::string label;
    std::string key; // link id, matched as typed
    // Either button or linkText is set, and the handle reads as empty once its object is
    // destroyed.
    Ref<Button> button;
    Ref<RichText> linkText;
    std::size_t linkIndex = 0;
};

} // namespace

TerminalPresenter::TerminalPresenter(std::ostream& out, std::unique_ptr<IAnswerSource> answers, bool live)
    : out_(out), answers_(std::move(answers)), live_(live) {
    if (live_) {
        // Runs on the logging thread with the log's mutex held, hence the lock here. The hook
        // captures this, so the destructor has to remove it.
        Log::SetBeforeEcho([this] {
            std::lock_guard lock(lineMutex_);
            EndProgressLine();
        });
    }
}

TerminalPresenter::~TerminalPresenter() {
    // Removed before lineMutex_ is taken: SetBeforeEcho needs the log's mutex, and the opposite
    // order could deadlock with a thread that is just logging.
    if (live_) Log::SetBeforeEcho({});
    std::lock_guard lock(lineMutex_);
    EndProgressLine();
}

void TerminalPresenter::Present(Engine& engine) {
    if (!PresentPrompt(engine)) PresentProgress(engine);
}

// The caller must hold lineMutex_; this method does not lock.
void TerminalPresenter::EndProgressLine() {
    if (progressOpen_ && live_) out_ << '\n' << std::flush;
    progressOpen_ = false;
    // Shown again on the next frame, below whatever came in between.
    lastProgress_.clear();
}

// Returns true when the frame was spent on a prompt, also when it ended in quitting, and false
// when no usable button exists.
bool TerminalPresenter::PresentPrompt(Engine& engine) {
    const std::vector<GameObject*> all = TreeOrder(engine);
    GameObject* group = nullptr;
    for (GameObject* o : all) {
        auto* button = o->GetComponent<Button>();
        if (Visible(button) && button->Interactable() && !o->IsPendingDestroy()) {
            group = GroupOf(o);
            break;
        }
    }
    if (!group) return false;
    {
        // Released again before the prompt, so that other threads can log while an answer is
        // awaited.
        std::lock_guard lock(lineMutex_);
        EndProgressLine();
    }

    std::vector<GameObject*> members;
    Collect(group->GetTransform(), members);
    std::vector<std::string> lines;
    std::vector<Choice> choices;
    std::vector<Choice> links;
    for (GameObject* o : members) {
        if (!o->ActiveInHierarchy()) continue;
        if (auto* button = o->GetComponent<Button>(); Visible(button) && button->Interactable()) {
            choices.push_back({Caption(button), {}, button, {}, 0});
        }
        // Labels inside buttons already appear as captions among the choices.
        if (!HasLabel(o) || InsideButton(o, group)) continue;
        lines.push_back(LabelText(o));
        if (auto* rich = o->GetComponent<RichText>(); Visible(rich)) {
            for (std::size_t i = 0; i < rich->GetLinkInfo().size(); ++i) {
                const LinkInfo& link = rich->GetLinkInfo()[i];
                links.push_back({link.GetLinkText(), link.GetLinkID(), {}, rich, i});
            }
        }
    }
    // Links follow the buttons, so buttons get the lower numbers and win when a label matches
    // both.
    choices.insert(choices.end(), links.begin(), links.end());

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        out_ << (i == 0 ? "== " + lines[i] + " ==" : lines[i]) << '\n';
    }
    for (std::size_t i = 0; i < choices.size(); ++i) {
        out_ << "  " << (i + 1) << ") " << choices[i].label;
        if (!choices[i].key.empty()) out_ << " [" << choices[i].key << ']';
        out_ << '\n';
    }
    while (true) {
        out_ << "> " << std::flush;
        const std::optional<std::string> answer = answers_->Next();
        if (!answer) {
            out_ << "\n(no answer: quitting)\n";
            engine.Quit();
            return true;
        }
        const std::string typed = corelib::Trim(*answer);
        out_ << typed << '\n';
        const Choice* chosen = nullptr;
        // At most five digits reach stoul, so it cannot overflow. With three choices "2" picks
        // choices[1], while "0" and "7" are only tried as a label or link id below.
        if (!typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos && typed.size() < 6) {
            const std::size_t n = std::stoul(typed);
            if (n >= 1 && n <= choices.size()) chosen = &choices[n - 1];
        }
        for (const Choice& c : choices) {
            if (!chosen && (c.label == typed || (!c.key.empty() && c.key == typed))) chosen = &c;
        }
        if (!chosen) {
            out_ << "choose 1-" << choices.size() << '\n';
            continue;
        }
        if (Button* button = chosen->button.Get()) {
            button->Click();
        } else if (RichText* rich = chosen->linkText.Get()) {
            if (!camera_) camera_ = engine.FindObjectOfType<Camera>();
            const Vector3 at = rich->LinkScreenPoint(chosen->linkIndex, camera_.Get());
            engine.SendPointerClick(rich->GetGameObject(), {at.X, at.Y});
        }
        return true;
    }
}

void TerminalPresenter::PresentProgress(Engine& engine) {
    Slider* slider = nullptr;
    std::vector<GameObject*> all = TreeOrder(engine);
    for (GameObject* o : all) {
        if (auto* s = o->GetComponent<Slider>(); Visible(s)) {
            slider = s;
            break;
        }
    }
    std::lock_guard lock(lineMutex_);
    if (!slider) {
        EndProgressLine();
        return;
    }
    std::vector<GameObject*> members;
    Collect(GroupOf(slider->GetGameObject())->GetTransform(), members);
    std::string tips;
    for (GameObject* o : members) {
        if (HasLabel(o) && o->ActiveInHierarchy()) {
            tips = LabelText(o);
            break;
        }
    }
    const float range = slider->MaxValue() - slider->MinValue();
    // An empty range would divide by zero, so it counts as no progress.
    const float fraction = range > 0.0f ? (slider->Value() - slider->MinValue()) / range : 0.0f;
    // A view nothing has been shown on yet (a start before its first update).
    if (tips.empty() && fraction <= 0.0f) return;
    constexpr int width = 20;
    // The slider keeps its value within its range, so this stays between 0 and 20. The bar rounds
    // but the percentage is cut: 0.456 fills 9 cells (from 9.12) and prints 45%.
    const int filled = static_cast<int>(std::lround(fraction * width));
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(width - filled), '-');
    std::string line = tips + " [" + bar + "]";
    // A text that shows its own percentage keeps it alone: two could differ by one.
    if (tips.empty() || tips.back() != '%') line += " " + std::to_string(static_cast<int>(fraction * 100.0f)) + "%";
    // An unchanged line is not printed again until EndProgressLine clears the remembered text.
    if (line == lastProgress_) return;
    lastProgress_ = line;
    if (live_) {
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // what a longer earlier text left behind. No line break follows, so the line stays open
        // until EndProgressLine ends it.
        out_ << '\r' << line << "\x1b[K" << std::flush;
        progressOpen_ = true;
    } else {
        out_ << line << '\n';
    }
}

} // namespace engine
