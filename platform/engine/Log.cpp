/*
 * Echoes messages as lines to a stream and, on the main thread, passes them on to the registered
 * handlers. One process-wide LogState holds the stream, hook, handlers and main thread id, guarded
 * by one mutex. Write does the work, and the exception overloads only build its text. It echoes
 * under the lock, then calls the handlers from a copy of the list after releasing it.
 */
#include "platform/engine/Log.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/TypeName.h"

namespace engine {

std::string ToText(LogType type) {
    switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
    }
    return std::to_string(static_cast<int>(type));
}

namespace {

struct Entry {
    Log::HandlerId id;
    Log::Handler handler;
    // Outlives the erase from the list: a Write already under way still holds the entry through
    // its snapshot and skips it by this flag.
    bool removed = false;
};

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> handlers;
    Log::HandlerId nextId = 1;
    std::ostream* echo = &std::cerr;
    std::function<void()> beforeEcho;
    // A default id stands for no thread; while it is unset, Write dispatches from whichever thread
    // logs.
    std::thread::id mainThread{};
};

LogState& State() {
    static LogState state;
    return state;
}

} // namespace

Log::HandlerId Log::AddHandler(Handler handler) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto entry = std::make_shared<Entry>(Entry{s.nextId++, std::move(handler)});
    s.handlers.push_back(entry);
    return entry->id;
}

void Log::RemoveHandler(HandlerId id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    for (auto it = s.handlers.begin(); it != s.handlers.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->removed = true;
            s.handlers.erase(it);
            return;
        }
    }
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    auto& s = State();
    std::vector<std::shared_ptr<Entry>> snapshot;
    bool dispatch = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo) {
            // Runs with the mutex held, and std::mutex is not recursive, so a hook must not call
            // back into Log.
            if (s.beforeEcho) s.beforeEcho();
            *s.echo << '[' << ToText(type) << "] " << message << '\n';
        }
        dispatch = s.mainThread == std::thread::id{} || s.mainThread == std::this_thread::get_id();
        // Copying the shared pointers lets a handler log, add or remove handlers without a
        // deadlock or broken iterators.
        if (dispatch) snapshot = s.handlers;
    }
    if (!dispatch) return;
    const std::string condition(message);
    const std::string trace(stackTrace);
    for (const auto& entry : snapshot) {
        if (entry->removed) continue;
        try {
            entry->handler(condition, trace, type);
        } catch (const std::exception& e) {
            // A failing handler must not re-enter the log it is handling.
            std::lock_guard lock(s.mutex);
            if (s.echo) *s.echo << "[Exception] log handler failed: " << e.what() << '\n';
        }
    }
}

void Log::Exception(const std::exception& error, std::string_view stackTrace) {
    Write(LogType::Exception, SimpleTypeName(typeid(error)) + ": " + error.what(), stackTrace);
}

void Log::Exception(const std::exception_ptr& error, std::string_view stackTrace) {
    try {
        // Rethrowing is how the object behind the pointer is reached, so the pointer must not be
        // null. Anything not derived from std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Exception(e, stackTrace);
    } catch (...) {
        Write(LogType::Exception, "Exception: unknown error", stackTrace);
    }
}

void Log::SetEcho(std::ostream* stream) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.echo = stream;
}

void Log::SetBeforeEcho(std::function<void()> hook) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.beforeEcho = std::move(hook);
}

void Log::SetMainThread(std::thread::id id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mainThread = id;
}

} // namespace engine
