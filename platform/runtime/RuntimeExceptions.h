#pragma once
// The runtime's own error kinds: bytes that are no loadable module, a type or
// a method that a module does not have.
#include "platform/corelib/Exceptions.h"

namespace runtime {

class BadImageFormatException : public corelib::Exception {
public:
    using corelib::Exception::Exception;
};

class TypeLoadException : public corelib::Exception {
public:
    using corelib::Exception::Exception;
};

class MissingMethodException : public corelib::Exception {
public:
    using corelib::Exception::Exception;
};

} // namespace runtime
