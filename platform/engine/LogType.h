#pragma once
// Kinds of engine log messages, with the engine's numbering.
#include <string>

namespace engine {

enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The member name: "Error", "Assert", "Warning", "Log", "Exception"; other values print as numbers.
std::string ToText(LogType type);

} // namespace engine
