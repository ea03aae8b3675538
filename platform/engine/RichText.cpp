/*
 * Turns tagged text into visible characters and link records, and finds which link a point hits.
 * SetText parses once and stores, for each visible character, an advance and a glyph entry under
 * the same index, which link records use as well. Layout turns these into world rectangles from
 * the current transform and font size at each call, so moving or resizing the object needs no new
 * parse. FindIntersectingLink and LinkScreenPoint both build on that layout, one from point to
 * link and the other from link to point.
 */
#include "platform/engine/RichText.h"

#include <array>
#include <string_view>

#include "platform/engine/Camera.h"
#include "platform/engine/RectTransform.h"

namespace engine {

namespace {

// Tags the label understands; any other "<...>" is shown as written.
bool IsStyleTag(std::string_view tag) {
    // Opening and closing tags share one check: "/color" and "color=red" both reduce to "color",
    // while "3" is unknown and stays visible.
    if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
    const std::size_t end = tag.find_first_of("= ");
    const std::string_view name = tag.substr(0, end);
    static constexpr std::array<std::string_view, 13> known{"b", "i", "u", "s", "color", "size", "link", "font",
                                                            "sup", "sub", "mark", "align", "alpha"};
    for (auto k : known) {
        if (name == k) return true;
    }
    return false;
}

std::string Unquote(std::string_view value) {
    // Quotes go only as a matching pair; a lone or mixed quote stays part of the id.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Length in bytes of the UTF-8 sequence starting with this byte (1 for stray bytes).
std::size_t SequenceLength(unsigned char lead) {
    // Bytes from 0x80 to 0xBF and from 0xF8 up cannot start a sequence, so they count as single
    // characters.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

void RichText::SetText(std::string text) {
    text_ = std::move(text);
    parsed_.clear();
    advances_.clear();
    links_.clear();
    glyphs_.clear();
    int openLink = -1;
    std::size_t openLinkByte = 0;
    for (std::size_t i = 0; i < text_.size();) {
        if (text_[i] == '<') {
            const std::size_t close = text_.find('>', i + 1);
            if (close != std::string::npos) {
                const std::string_view tag(text_.data() + i + 1, close - i - 1);
                if (IsStyleTag(tag)) {
                    if (tag.rfind("link=", 0) == 0) {
                        // For Go <link="a">here</link> the record gets id a, first character 3
                        // and, at the closing tag, length 4 and text "here".
                        links_.push_back({Unquote(tag.substr(5)), {}, static_cast<int>(glyphs_.size()), 0});
                        openLink = static_cast<int>(links_.size()) - 1;
                        openLinkByte = parsed_.size();
                    } else if (tag == "/link" && openLink >= 0) {
                        LinkInfo& link = links_[static_cast<std::size_t>(openLink)];
                        link.LinkTextLength = static_cast<int>(glyphs_.size()) - link.LinkTextFirstCharacterIndex;
                        link.LinkText = parsed_.substr(openLinkByte);
                        openLink = -1;
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        // A sequence cut off at the end of the text is limited to the bytes that are left.
        const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text_[i])), text_.size() - i);
        const bool wide = length >= 3; // CJK and other wide scripts take a full cell
        parsed_.append(text_, i, length);
        advances_.push_back(text_[i] == '\n' ? 0.0f : (wide ? 1.0f : 0.5f));
        glyphs_.push_back(text_[i]);
        i += length;
    }
    // A link that is not closed runs to the end of the text.
    if (openLink >= 0) {
        LinkInfo& link = links_[static_cast<std::size_t>(openLink)];
        link.LinkTextLength = static_cast<int>(glyphs_.size()) - link.LinkTextFirstCharacterIndex;
        link.LinkText = parsed_.substr(openLinkByte);
    }
}

std::vector<RichText::Glyph> RichText::Layout() const {
    const Transform* transform = GetTransform();
    const Vector3 center = transform->Position();
    const Vector3 scale = transform->LossyScale();
    float width = 0.0f;
    float height = 0.0f;
    // Without a RectTransform the width stays 0, which turns wrapping off and starts the text at
    // the object's position.
    if (const auto* rect = dynamic_cast<const RectTransform*>(transform)) {
        width = rect->SizeDelta().X * scale.X;
        height = rect->SizeDelta().Y * scale.Y;
    }
    const float left = center.X - width * 0.5f;
    const float top = center.Y + height * 0.5f;
    const float em = fontSize_ * scale.Y;
    std::vector<Glyph> glyphs;
    glyphs.reserve(glyphs_.size());
    float x = 0.0f;
    float row = 0.0f;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        const float advance = advances_[i] * fontSize_ * scale.X;
        if (glyphs_[i] == '\n') {
            // A line break gets a glyph of zero width, so that glyph indexes keep matching the
            // character indexes of the links.
            glyphs.push_back({left + x, top - row * em, 0.0f, em});
            x = 0.0f;
            row += 1.0f;
            continue;
        }
        // At scale 1, width 100 and font size 36, a narrow cell is 18 wide: five fill 90, and the
        // sixth would reach 108 and wraps. The test for x above 0 keeps a character wider than the
        // rectangle from leaving an empty row before it.
        if (width > 0.0f && x > 0.0f && x + advance > width) {
            x = 0.0f;
            row += 1.0f;
        }
        glyphs.push_back({left + x, top - row * em, advance, em});
        x += advance;
    }
    return glyphs;
}

int RichText::FindIntersectingLink(const Vector3& screenPosition, const Camera* camera) const {
    const Vector3 world = camera ? camera->ScreenToWorldPoint(screenPosition) : screenPosition;
    const std::vector<Glyph> glyphs = Layout();
    for (std::size_t l = 0; l < links_.size(); ++l) {
        const LinkInfo& link = links_[l];
        // Testing each character, not one box around the link, keeps a wrapped link from catching
        // clicks beside its text. Edges are inclusive, so on a shared edge the earlier link wins.
        for (int k = 0; k < link.LinkTextLength; ++k) {
            const auto index = static_cast<std::size_t>(link.LinkTextFirstCharacterIndex + k);
            if (index >= glyphs.size()) break;
            const Glyph& g = glyphs[index];
            if (world.X >= g.Left && world.X <= g.Left + g.Width && world.Y <= g.Top && world.Y >= g.Top - g.Height) {
                return static_cast<int>(l);
            }
        }
    }
    return -1;
}

Vector3 RichText::LinkScreenPoint(std::size_t linkIndex, const Camera* camera) const {
    const std::vector<Glyph> glyphs = Layout();
    if (linkIndex >= links_.size()) return {};
    const auto index = static_cast<std::size_t>(links_[linkIndex].LinkTextFirstCharacterIndex);
    // An empty link at the very end of the text starts past the last glyph and has no point to
    // give.
    if (index >= glyphs.size()) return {};
    const Glyph& g = glyphs[index];
    // With the object at the origin, scale 1, size 100 by 100 and font size 36, a link starting at
    // character 3 has its glyph at left 4, top 50, which gives (13, 32).
    const Vector3 world{g.Left + g.Width * 0.5f, g.Top - g.Height * 0.5f, 0.0f};
    return camera ? camera->WorldToScreenPoint(world) : world;
}

} // namespace engine
