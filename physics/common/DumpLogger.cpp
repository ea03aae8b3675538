/*
 * Sends dump text to one process-wide sink, which starts as the standard-output logger and can be
 * swapped or cleared.
 */
#include "physics/common/DumpLogger.h"

#include <cstdio>

namespace physics {

namespace {
InternalDumpLogger& DefaultSink() {
    static InternalDumpLogger sink;
    return sink;
}
// Returning a reference to the pointer lets SetInstance replace it; the pointer is created on
// first use.
IDumpLogger*& CurrentSink() {
    static IDumpLogger* sink = &DefaultSink();
    return sink;
}
} // namespace

void InternalDumpLogger::Log(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
}

IDumpLogger* DumpLogger::Instance() { return CurrentSink(); }
void DumpLogger::SetInstance(IDumpLogger* instance) { CurrentSink() = instance; }

void DumpLogger::Log(const std::string& message) {
    if (IDumpLogger* sink = CurrentSink()) sink->Log(message);
}

} // namespace physics
