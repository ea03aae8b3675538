#pragma once
// The engine log and its log-message event. Handlers run on the main thread
// (the thread of the running engine) in the order they were added; adding or
// removing handlers while a message is dispatched is safe: a handler removed
// during dispatch is not called afterwards, one added is called from the next
// message on. Messages from other threads reach only the console echo.
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <thread>

#include "platform/engine/LogType.h"

namespace engine {

class Log {
public:
    using Handler = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;
    using HandlerId = std::uint64_t;

    static HandlerId AddHandler(Handler handler);
    static void RemoveHandler(HandlerId id);

    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogType::Log, message); }
    static void Warning(std::string_view message) { Write(LogType::Warning, message); }
    static void Error(std::string_view message) { Write(LogType::Error, message); }
    static void Assertion(std::string_view message) { Write(LogType::Assert, message); }
    // "<Kind>: <message>", the kind being the exception's simple class name.
    static void Exception(const std::exception& error, std::string_view stackTrace = {});
    static void Exception(const std::exception_ptr& error, std::string_view stackTrace = {});

    // Where every message is echoed as one line (stderr by default; nullptr: nowhere).
    static void SetEcho(std::ostream* stream);
    // Runs before each echoed line, on the thread that logs it, while no other
    // line is echoed: whoever shares the echo's terminal ends its own line there.
    // Empty: nothing runs.
    static void SetBeforeEcho(std::function<void()> hook);
    // The thread whose messages reach the handlers; set by the engine.
    static void SetMainThread(std::thread::id id);
};

} // namespace engine
