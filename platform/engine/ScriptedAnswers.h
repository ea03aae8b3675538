/*
 * Hands out a fixed list of strings one by one: Parse splits a text into the list, and Next walks
 * an index through it, returning nullopt once the list is used up.
 */
#pragma once
// Answers given in advance (tests, CI, unattended runs), in order.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/IAnswerSource.h"

namespace engine {

class ScriptedAnswers final : public IAnswerSource {
public:
    explicit ScriptedAnswers(std::vector<std::string> answers) : answers_(std::move(answers)) {}
    // "a;b;c" gives a, b, c.
    static ScriptedAnswers Parse(std::string_view text, char separator = ';') {
        std::vector<std::string> answers;
        // A doubled separator gives an empty answer but a trailing one adds nothing: "a;;b;" gives
        // a, an empty string and b.
        while (!text.empty()) {
            const std::size_t at = text.find(separator);
            answers.emplace_back(text.substr(0, at));
            if (at == std::string_view::npos) break;
            text.remove_prefix(at + 1);
        }
        return ScriptedAnswers(std::move(answers));
    }
    std::optional<std::string> Next() override {
        if (next_ >= answers_.size()) return std::nullopt;
        return answers_[next_++];
    }

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

} // namespace engine
