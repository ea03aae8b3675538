#pragma once
// A rich-text label. Style tags (<b>, <color=...>, ...) are dropped from the
// visible text; <link="id">...</link> makes a link record. The visible text
// is laid out from the top-left corner of the object's rectangle in cells of
// half the font size (a full one for wide characters) and lines of the font
// size, wrapping at the rectangle's width; this layout decides which link a
// screen point hits.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/LinkInfo.h"
#include "platform/engine/Vector3.h"

namespace engine {

class Camera;

class RichText : public Component {
public:
    const std::string& GetText() const { return text_; }
    void SetText(std::string text);
    // The text without its tags.
    const std::string& ParsedText() const { return parsed_; }
    const std::vector<LinkInfo>& GetLinkInfo() const { return links_; }
    std::size_t CharacterCount() const { return glyphs_.size(); }

    float FontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size > 0.0f ? size : fontSize_; }

    // Index of the link under the screen point seen through the camera (no
    // camera: screen and world coincide); -1 when no link is there.
    int FindIntersectingLink(const Vector3& screenPosition, const Camera* camera) const;
    // Screen point at the middle of the link's first character (for scripted clicks).
    Vector3 LinkScreenPoint(std::size_t linkIndex, const Camera* camera) const;

private:
    struct Glyph {
        float Left, Top, Width, Height; // world units, Top above Top - Height
    };
    std::vector<Glyph> Layout() const;

    std::string text_;
    std::string parsed_;
    std::vector<float> advances_; // per visible character, in font sizes
    std::vector<LinkInfo> links_;
    std::vector<char> glyphs_;   // one per visible character (count only)
    float fontSize_ = 36.0f;
};

} // namespace engine
