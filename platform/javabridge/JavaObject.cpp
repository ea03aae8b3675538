/*
 * Runs an object's methods by name, turning an unknown name or a mismatched result type into a
 * JavaException.
 */
#include "platform/javabridge/JavaObject.h"

#include "platform/javabridge/JavaException.h"

namespace javabridge {

std::any JavaObject::Call(const std::string& method, const Arguments& args) const {
    const auto it = methods_.find(method);
    if (it == methods_.end()) throw JavaException("java.lang.NoSuchMethodError: " + className_ + "." + method);
    return it->second(args);
}

// Kept out of line so the Cast template needs no JavaException.h.
void JavaObject::ThrowBadResult(const std::string& what) {
    throw JavaException("java.lang.ClassCastException: unexpected value type of " + what);
}

} // namespace javabridge
