#pragma once
// A button: clicking an interactable button calls its click listeners in the
// order they were added. Listeners added or removed during a click take effect
// from the next click.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Component.h"

namespace engine {

class Button : public Component {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }

    // A click from the pointer or the presenter; ignored unless the button is
    // interactable, active and enabled.
    void Click();

private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };
    std::vector<Entry> listeners_;
    ListenerId nextId_ = 1;
    bool interactable_ = true;
};

} // namespace engine
