#pragma once
// One link of a rich-text label: <link="id">text</link>.
#include <string>

namespace engine {

struct LinkInfo {
    std::string LinkId;
    std::string LinkText;
    int LinkTextFirstCharacterIndex = 0; // in visible characters
    int LinkTextLength = 0;

    const std::string& GetLinkID() const { return LinkId; }
    const std::string& GetLinkText() const { return LinkText; }
};

} // namespace engine
