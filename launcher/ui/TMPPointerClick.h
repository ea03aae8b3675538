#pragma once
// Turns a click on a link inside the rich text of its object into a callback
// with the link's record; the hit test looks through Main's UI camera.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/IPointerClickHandler.h"
#include "platform/engine/LinkInfo.h"
#include "platform/engine/Ref.h"
#include "platform/engine/RichText.h"

namespace launcher {

class TMPPointerClick : public engine::Component, public engine::IPointerClickHandler {
public:
    std::function<void(const engine::LinkInfo&)> OnClick;

    void OnPointerClick(const engine::PointerEventData& eventData) override;

private:
    engine::Ref<engine::RichText> tmp;
};

} // namespace launcher
