/*
 * Checks the names of the log kinds and how messages reach handlers when a handler changes the
 * list or logs again. Handlers are registered for the whole process and capture local variables,
 * so a test removes its own before those variables go out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace {

using engine::Log;
using engine::LogType;

TEST(LogTest, KindNamesAndNumbers) {
    EXPECT_EQ(engine::ToText(LogType::Error), "Error");
    EXPECT_EQ(engine::ToText(LogType::Assert), "Assert");
    EXPECT_EQ(engine::ToText(LogType::Warning), "Warning");
    EXPECT_EQ(engine::ToText(LogType::Log), "Log");
    EXPECT_EQ(engine::ToText(LogType::Exception), "Exception");
    EXPECT_EQ(static_cast<int>(LogType::Exception), 4);
    // A value outside the enum is shown as its number.
    EXPECT_EQ(engine::ToText(static_cast<LogType>(9)), "9");
}

TEST(LogTest, HandlersAddedOrRemovedDuringDispatchAreSafe) {
    Log::SetEcho(nullptr);
    std::vector<std::string> seen;
    Log::HandlerId second = 0;
    Log::HandlerId added = 0;
    // The captures are by reference because second gets its id only after this handler exists. The
    // new handler misses "one", the message during which it was added, and receives "two".
    const Log::HandlerId first = Log::AddHandler([&](const std::string& m, const std::string&, LogType) {
        seen.push_back("first:" + m);
        Log::RemoveHandler(second); // removed before its turn: not called
        // The check keeps the second message from adding yet another handler.
        if (!added) added = Log::AddHandler([&](const std::string& m2, const std::string&, LogType) { seen.push_back("added:" + m2); });
    });
    second = Log::AddHandler([&](const std::string& m, const std::string&, LogType) { seen.push_back("second:" + m); });
    Log::Info("one");
    Log::Warning("two");
    EXPECT_EQ(seen, (std::vector<std::string>{"first:one", "first:two", "added:two"}));
    Log::RemoveHandler(first);
    Log::RemoveHandler(added);
}

TEST(LogTest, AHandlerThatLogsSeesItsOwnMessage) {
    Log::SetEcho(nullptr);
    std::vector<std::string> seen;
    const auto id = Log::AddHandler([&](const std::string& m, const std::string&, LogType t) {
        seen.push_back(m);
        // Only an assertion triggers the nested message. Logging for every kind would recurse
        // without end.
        if (t == LogType::Assert) Log::Info("reported");
    });
    Log::Assertion("check");
    EXPECT_EQ(seen, (std::vector<std::string>{"check", "reported"}));
    Log::RemoveHandler(id);
}

} // namespace
