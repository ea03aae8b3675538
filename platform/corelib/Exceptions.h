/*
 * Defines the exception kinds as a tree below std::exception: a handler can catch one kind, all
 * argument errors through ArgumentException, or all of them through Exception. The text is stored
 * once, in the base, and the kinds differ mainly by type.
 */
#pragma once
// Exception kinds shared by every subsystem. Each carries its message; argument
// errors also carry the name of the offending parameter.
#include <exception>
#include <string>
#include <utility>

namespace corelib {

// The general error with a message; base of every other kind.
class Exception : public std::exception {
public:
    explicit Exception(std::string message = {}) : message_(std::move(message)) {}
    // The pointer refers to the stored message, so it must not be used after the exception object
    // is gone.
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class ArgumentException : public Exception {
public:
    // The message comes first here, while the null and out-of-range kinds take the parameter name
    // first. Both are strings, so swapped arguments still compile.
    explicit ArgumentException(std::string message = {}, std::string paramName = {})
        : Exception(std::move(message)), paramName_(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return paramName_; }

private:
    std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(std::string paramName, std::string message = "Value cannot be null.")
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    // Without a message, what() returns an empty text and only ParamName tells what was wrong.
    explicit ArgumentOutOfRangeException(std::string paramName, std::string message = {})
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

// Inherits the base's constructors, so the message comes first again.
class InvalidEnumArgumentException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

// Leaves out the final semicolon, which each use supplies.
#define CORELIB_SIMPLE_EXCEPTION(Name)            \
    class Name : public Exception {               \
    public:                                       \
        using Exception::Exception;               \
    }

// These kinds are siblings: a handler for one does not catch another.
CORELIB_SIMPLE_EXCEPTION(InvalidOperationException);
CORELIB_SIMPLE_EXCEPTION(NotSupportedException);
CORELIB_SIMPLE_EXCEPTION(NotImplementedException);
CORELIB_SIMPLE_EXCEPTION(IndexOutOfRangeException);
CORELIB_SIMPLE_EXCEPTION(InvalidCastException);
CORELIB_SIMPLE_EXCEPTION(NullReferenceException);
CORELIB_SIMPLE_EXCEPTION(OverflowException);

#undef CORELIB_SIMPLE_EXCEPTION

} // namespace corelib
