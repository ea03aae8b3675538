#pragma once
// The state of a content operation: None while it runs.
#include <string>

namespace content {

enum class AsyncOperationStatus { None, Succeeded, Failed };

// The member name ("None", "Succeeded", "Failed").
std::string ToText(AsyncOperationStatus status);

} // namespace content
