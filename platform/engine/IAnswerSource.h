#pragma once
// Where the terminal presenter gets the player's answers from.
#include <optional>
#include <string>

namespace engine {

class IAnswerSource {
public:
    virtual ~IAnswerSource() = default;
    // The next answer; nullopt when no more will come.
    virtual std::optional<std::string> Next() = 0;
};

} // namespace engine
