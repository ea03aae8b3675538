#pragma once
// The launcher's logging component: level-gated log calls to the engine log,
// and a file log that, once started, appends every engine log message of kind
// log, warning, error or exception to one file per process under
// "<data>/Vireo/Log/". The level is Verbose until a Logger is created; each
// Logger copies the level from Main's settings when it is created.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/ItemText.h"
#include "launcher/MonoSingleton.h"
#include "launcher/ZephConst.h"
#include "platform/engine/Log.h"

namespace launcher {

class Logger : public MonoSingleton<Logger> {
public:
    template <class... Items>
    static void Verbose(const Items&... items) {
        if (logLevel == ZephConst::LogLevel::Verbose) engine::Log::Info(ConcatItems(items...));
    }
    template <class... Items>
    static void Debug(const Items&... items) {
        if (logLevel <= ZephConst::LogLevel::Debug) engine::Log::Info(ConcatItems(items...));
    }
    template <class... Items>
    static void Log(const Items&... items) {
        if (logLevel <= ZephConst::LogLevel::Info) engine::Log::Info(ConcatItems(items...));
    }
    template <class... Items>
    static void LogWarning(const Items&... items) {
        if (logLevel <= ZephConst::LogLevel::Warning) engine::Log::Warning(ConcatItems(items...));
    }
    template <class... Items>
    static void LogError(const Items&... items) {
        if (logLevel <= ZephConst::LogLevel::Error) engine::Log::Error(ConcatItems(items...));
    }

    // Starts the file log; at most once per process (also after it was closed).
    void LogStart();
    // The log root folder, ending in "/Vireo/"; empty until LogStart.
    static const std::string& DataPath() { return data_path; }

    // The file name LogStart gives for a date-and-time text.
    static std::string LogFileName(const std::string& dateTimeText);

protected:
    // Copies the level; replaces the singleton's creation callback, so the
    // instance is not registered here and Init does not run.
    void Awake() override;
    void Init() override;
    void OnDestroy() override;

private:
    void LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type);

    inline static std::unique_ptr<std::ofstream> FileWriter;
    inline static bool encoding = false; // UTF-8 without byte-order mark once set
    inline static ZephConst::LogLevel logLevel = ZephConst::LogLevel::Verbose;
    inline static std::string data_path;
    inline static bool reporting = false;

    std::int32_t logFilter = 1;
    engine::Log::HandlerId handler = 0;
};

} // namespace launcher
