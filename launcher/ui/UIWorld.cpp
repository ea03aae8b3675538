/*
 * Shows the object first among its siblings; re-parenting comes before, so the place counts under
 * the new parent.
 */
#include "launcher/ui/UIWorld.h"

namespace launcher {

void UIWorld::Show(engine::Transform* uiTrans) {
    if (uiTrans) GetTransform()->SetParent(uiTrans, false);
    GetTransform()->SetAsFirstSibling();
    GetGameObject()->SetActive(true);
}

void UIWorld::Hide() { GetGameObject()->SetActive(false); }

} // namespace launcher
