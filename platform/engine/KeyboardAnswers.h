/*
 * Reads one answer per line from a stream it only refers to, so the stream must outlive this
 * object.
 */
#pragma once
// Answers typed on the keyboard, one line each.
#include <istream>
#include <string>

#include "platform/engine/IAnswerSource.h"

namespace engine {

class KeyboardAnswers final : public IAnswerSource {
public:
    explicit KeyboardAnswers(std::istream& in) : in_(in) {}
    std::optional<std::string> Next() override {
        std::string line;
        if (!std::getline(in_, line)) return std::nullopt;
        // Lines ended by CR LF keep the carriage return after getline; an empty line still counts
        // as an answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    std::istream& in_;
};

} // namespace engine
