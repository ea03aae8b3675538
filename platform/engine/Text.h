#pragma once
// A plain text label.
#include <string>

#include "platform/engine/Component.h"

namespace engine {

class Text : public Component {
public:
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

} // namespace engine
