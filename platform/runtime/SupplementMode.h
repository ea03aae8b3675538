#pragma once
// How a metadata image must relate to the ahead-of-time compiled assembly it
// supplements: exactly consistent with it, or a superset of it.
#include <string>

namespace runtime {

enum class SupplementMode : int { Consistent = 0, Superset = 1 };

// The member name; other values print as numbers.
std::string ToText(SupplementMode mode);

} // namespace runtime
