#pragma once
// Static sink for dump text; one Log call per line.
#include <string>

namespace physics {

class IDumpLogger {
public:
    virtual ~IDumpLogger() = default;
    virtual void Log(const std::string& message) = 0;
};

// Writes each message as one line on standard output.
class InternalDumpLogger final : public IDumpLogger {
public:
    void Log(const std::string& message) override;
};

class DumpLogger {
public:
    // The current sink (not owned; the default one lives for the process).
    static IDumpLogger* Instance();
    // Installs a sink; nullptr silences dumping rather than crashing.
    static void SetInstance(IDumpLogger* instance);
    static void Log(const std::string& message);
};

} // namespace physics
