#pragma once
// An error of the Java side: a missing class, field or method, or a bad call.
#include "platform/corelib/Exceptions.h"

namespace javabridge {

class JavaException : public corelib::Exception {
public:
    using corelib::Exception::Exception;
};

} // namespace javabridge
