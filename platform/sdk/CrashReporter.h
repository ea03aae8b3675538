#pragma once
// The default crash reporter: records how it was started, and its exception
// handler writes one line for a fatal signal (segmentation fault, bus error,
// abort, illegal instruction, arithmetic fault) to standard error and to the
// crash file, then lets the signal take its earlier course.
#include <memory>
#include <string>

#include "platform/sdk/ICrashReporter.h"

namespace sdk {

class CrashReporter final : public ICrashReporter {
public:
    // The Java-side start-up class: its static "Init(context)" starts the
    // current crash reporter.
    static void DefineJavaStartupClass(const std::string& className);

    // Where crash lines are appended as well (none: standard error only);
    // takes effect when the handler is switched on.
    void SetCrashFile(std::string path) { crashFile_ = std::move(path); }

    void Init(std::shared_ptr<javabridge::JavaObject> context) override { context_ = std::move(context); }
    void SetDebugMode(bool on) override { debugMode_ = on; }
    void EnableExceptionHandler() override;

    const std::shared_ptr<javabridge::JavaObject>& Context() const { return context_; }
    bool DebugMode() const { return debugMode_; }
    bool HandlerEnabled() const { return handlerEnabled_; }

    // The line written for a signal, without its line break.
    static std::string CrashLine(int signal);

private:
    std::shared_ptr<javabridge::JavaObject> context_;
    std::string crashFile_;
    bool debugMode_ = false;
    bool handlerEnabled_ = false;
};

} // namespace sdk
