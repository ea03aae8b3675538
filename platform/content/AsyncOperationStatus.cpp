/*
 * Turns a content operation's state into text; a value outside the three enumerators comes back as
 * its decimal number.
 */
#include "platform/content/AsyncOperationStatus.h"

namespace content {

std::string ToText(AsyncOperationStatus status) {
    switch (status) {
    case AsyncOperationStatus::None: return "None";
    case AsyncOperationStatus::Succeeded: return "Succeeded";
    case AsyncOperationStatus::Failed: return "Failed";
    }
    return std::to_string(static_cast<int>(status));
}

} // namespace content
