/*
 * Shows message boxes and reuses them through a pool. Show takes a box from _hidden or builds one,
 * Init fills it and lists it in _showed, and a click goes through HandleEvent to Close, which
 * returns the box to the pool before the caller's completion runs. boxes_ owns the MessageBox
 * objects; the other two lists hold plain pointers into it.
 */
#include "launcher/ui/MessageBox.h"

#include <algorithm>

#include "platform/corelib/Exceptions.h"
#include "platform/engine/Button.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"

namespace launcher {

MessageBox* MessageBox::Show(const std::string& title, const std::string& content, Completion completed,
                             const std::string& ok, const std::string& no) {
    // A pooled box whose object is gone (destroyed by a quit or by other code) cannot be shown again.
    while (!_hidden.empty() && !_hidden.front()->_boxObject) {
        MessageBox* dead = _hidden.front();
        // Only the front is checked, because reuse takes only the front; a dead box further back
        // waits until it gets there.
        _hidden.erase(_hidden.begin());
        dead->Destroy();
    }
    if (_hidden.empty()) {
        std::unique_ptr<MessageBox> box(new MessageBox(title, content, std::move(completed), ok, no));
        boxes_.push_back(std::move(box));
        return boxes_.back().get();
    }
    MessageBox* box = _hidden.front();
    box->completed = std::move(completed);
    box->Init(title, content, ok, no);
    box->_boxObject->SetActive(true);
    _hidden.erase(_hidden.begin());
    return box;
}

MessageBox::MessageBox(const std::string& title, const std::string& content, Completion completedArg,
                       const std::string& okText, const std::string& noText) {
    if (!_template) _template = engine::Resources::Load("MessageBox");
    if (!_template) throw corelib::NullReferenceException("The built-in template \"MessageBox\" is missing.");
    engine::Engine& engine = engine::Engine::Current();
    // The instance is kept across scene loads, so that a pooled box survives a change of scene.
    _boxObject = engine.Instantiate(*_template);
    engine.DontDestroyOnLoad(_boxObject.Get());
    try {
        _title = FindOnChild<engine::RichText>("Title");
        _content = FindOnChild<engine::RichText>("Content/Text");
        _textOk = FindOnChild<engine::RichText>("Buttons/Ok/Text");
        _textNo = FindOnChild<engine::RichText>("Buttons/No/Text");
        // The listeners capture this, which works because boxes_ holds pointers: the box keeps its
        // address when the vector grows.
        FindOnChild<engine::Button>("Buttons/Ok")->AddListener([this] { OnClickOk(); });
        FindOnChild<engine::Button>("Buttons/No")->AddListener([this] { OnClickNo(); });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the new object has to be destroyed
        // here or it would stay in the engine.
        engine.DestroyImmediate(_boxObject.Get());
        throw;
    }
    completed = std::move(completedArg);
    // Comes last because it puts this into _showed; a failed lookup above therefore leaves no
    // pointer to a box that was not built.
    Init(title, content, okText, noText);
}

MessageBox::~MessageBox() = default;

// A missing child and a missing component raise the same error, so the result is not null and
// callers can use it directly.
template <class T>
T* MessageBox::FindOnChild(const std::string& path) const {
    engine::Transform* child = _boxObject->GetTransform()->Find(path);
    T* component = child ? child->GetComponent<T>() : nullptr;
    if (!component) throw corelib::NullReferenceException("Message box child \"" + path + "\" is missing.");
    return component;
}

void MessageBox::Init(const std::string& title, const std::string& content, const std::string& okText,
                      const std::string& noText) {
    _title->SetText(title);
    _content->SetText(content);
    _textOk->SetText(okText);
    _textNo->SetText(noText);
    _showed.push_back(this);
    visible_ = true;
}

// Closing first means the callback finds this box already in the pool. With a single box, a Show
// inside the callback returns this same box.
void MessageBox::HandleEvent(bool isOk) {
    ok = isOk;
    Close();
    if (completed) {
        // Moved out before the call: the callback may show this very box again
        // with a new completion, which must survive.
        Completion callback = std::move(completed);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
        // before the callback can set a new one.
        completed = nullptr;
        callback(isOk);
    }
}

// Does not run the completion; only a button click does that.
void MessageBox::Close() {
    Hide();
    // A box is pooled once, however often it is closed, and never once destroyed.
    if (!destroyed_ && std::find(_hidden.begin(), _hidden.end(), this) == _hidden.end()) _hidden.push_back(this);
    auto it = std::find(_showed.begin(), _showed.end(), this);
    if (it != _showed.end()) _showed.erase(it);
}

void MessageBox::Hide() {
    if (engine::GameObject* object = _boxObject.Get()) object->SetActive(false);
    visible_ = false;
}

// Repeats the pooling instead of calling Close, which would erase from _showed while this loop
// walks it. The completions are not called.
void MessageBox::CloseAll() {
    for (MessageBox* box : _showed) {
        box->Hide();
        if (std::find(_hidden.begin(), _hidden.end(), box) == _hidden.end()) _hidden.push_back(box);
    }
    _showed.clear();
}

void MessageBox::SetContent(const std::string& value) { _content->SetText(value); }

// Leaves the lists alone, so callers take the box out of them first. A second call does no harm,
// since the object reference is already empty.
void MessageBox::Destroy() {
    _content.Reset();
    _textNo.Reset();
    _textOk.Reset();
    _title.Reset();
    if (engine::GameObject* object = _boxObject.Get()) object->Owner().DestroyImmediate(object);
    _boxObject.Reset();
    destroyed_ = true;
    visible_ = false;
}

void MessageBox::Dispose() {
    // Both lists are moved out and emptied before their boxes are destroyed, so code that runs
    // during destruction cannot change the list being walked. A later Show finds an empty pool and
    // builds a new box.
    auto hidden = std::move(_hidden);
    _hidden.clear();
    for (MessageBox* box : hidden) box->Destroy();
    auto showed = std::move(_showed);
    _showed.clear();
    for (MessageBox* box : showed) box->Destroy();
}

} // namespace launcher
