#pragma once
// The crash reporter. Its Java-side start-up class hands it the application's
// context; the launcher then sets the debug mode and switches on its handler.
#include <memory>

#include "platform/javabridge/JavaObject.h"

namespace sdk {

class ICrashReporter {
public:
    virtual ~ICrashReporter() = default;
    virtual void Init(std::shared_ptr<javabridge::JavaObject> context) = 0;
    virtual void SetDebugMode(bool on) = 0;
    virtual void EnableExceptionHandler() = 0;

    // The process-wide crash reporter (a CrashReporter unless one was installed).
    static ICrashReporter& Current();
    static void Install(std::unique_ptr<ICrashReporter> reporter);
};

} // namespace sdk
