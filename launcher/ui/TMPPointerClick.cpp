/*
 * Finds the link under a click and hands its record to OnClick; a click that hits no link does
 * nothing.
 */
#include "launcher/ui/TMPPointerClick.h"

#include "launcher/Main.h"
#include "platform/engine/Vector3.h"

namespace launcher {

void TMPPointerClick::OnPointerClick(const engine::PointerEventData& eventData) {
    // Looked up on the first click and kept for later ones.
    if (!tmp) tmp = GetComponent<engine::RichText>();
    const engine::Vector3 point{eventData.Position.X, eventData.Position.Y, 0.0f};
    const int index = tmp->FindIntersectingLink(point, Main::Instance()->UICamera.Get());
    if (index < 0) return;
    // Copied: the callback may change the label's text.
    const engine::LinkInfo link = tmp->GetLinkInfo()[static_cast<std::size_t>(index)];
    if (OnClick) OnClick(link);
}

} // namespace launcher
