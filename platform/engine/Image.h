#pragma once
// An image: a sprite by name, tinted by a colour.
#include <string>

#include "platform/engine/Component.h"

namespace engine {

struct Color {
    float R = 1.0f;
    float G = 1.0f;
    float B = 1.0f;
    float A = 1.0f;
};

class Image : public Component {
public:
    const std::string& Sprite() const { return sprite_; }
    void SetSprite(std::string sprite) { sprite_ = std::move(sprite); }
    const engine::Color& GetColor() const { return color_; }
    void SetColor(const engine::Color& color) { color_ = color; }

private:
    std::string sprite_;
    engine::Color color_;
};

} // namespace engine
