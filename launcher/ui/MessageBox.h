#pragma once
// A modal question with a title, a content text and two buttons (OK and No)
// whose answer goes to a completion callback. Boxes are pooled: a closed box
// is hidden and reused by the next Show. Each box owns one scene object made
// from the built-in template "MessageBox", kept across scene loads.
//
// As an enumerator a box advances while it is shown, so waiting routines can
// wait until it is closed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/IEnumerator.h"
#include "platform/engine/Ref.h"
#include "platform/engine/RichText.h"
#include "platform/engine/Template.h"

namespace launcher {

class MessageBox final : public engine::IEnumerator {
public:
    using Completion = std::function<void(bool ok)>;

    static MessageBox* Show(const std::string& title, const std::string& content, Completion completed,
                            const std::string& ok, const std::string& no);
    // Hides every shown box without answering.
    static void CloseAll();
    // Destroys every box.
    static void Dispose();

    // Answers the box: pools it, then calls the completion once.
    void HandleEvent(bool isOk);
    // Hides and pools the box without answering.
    void Close();
    void SetContent(const std::string& value);

    bool MoveNext() override { return Visible(); }
    const void* Current() const override { return nullptr; }
    void Reset() override {}

    bool Visible() const { return visible_; }
    engine::GameObject* BoxObject() const { return _boxObject.Get(); }

    // The shown boxes in the order shown, and the pooled ones in the order closed.
    static const std::vector<MessageBox*>& Showed() { return _showed; }
    static const std::vector<MessageBox*>& Hidden() { return _hidden; }

    // The last answer given.
    bool ok = false;
    // Called once with the answer, then cleared.
    Completion completed;

    ~MessageBox() override;

private:
    MessageBox(const std::string& title, const std::string& content, Completion completed, const std::string& ok,
               const std::string& no);
    void Init(const std::string& title, const std::string& content, const std::string& ok, const std::string& no);
    template <class T>
    T* FindOnChild(const std::string& path) const;
    void OnClickOk() { HandleEvent(true); }
    void OnClickNo() { HandleEvent(false); }
    void Hide();
    void Destroy();

    engine::Ref<engine::RichText> _content;
    engine::Ref<engine::RichText> _textNo;
    engine::Ref<engine::RichText> _textOk;
    engine::Ref<engine::RichText> _title;
    bool visible_ = true;
    bool destroyed_ = false;
    engine::Ref<engine::GameObject> _boxObject;

    // Owns every box. Destroyed boxes stay allocated, so a pointer that
    // Show returned never dangles; such a box is never pooled again.
    inline static std::vector<std::unique_ptr<MessageBox>> boxes_;
    inline static std::vector<MessageBox*> _showed;
    inline static std::vector<MessageBox*> _hidden;
    inline static const engine::Template* _template = nullptr;
};

} // namespace launcher
