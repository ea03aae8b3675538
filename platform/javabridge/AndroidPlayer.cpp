/*
 * Publishes an activity object as a static of the given player class and keeps its context in one
 * process-wide slot for later queries.
 */
#include "platform/javabridge/AndroidPlayer.h"

#include "platform/javabridge/JavaClass.h"

namespace javabridge {

namespace {
std::shared_ptr<JavaObject>& Context() {
    static std::shared_ptr<JavaObject> context;
    return context;
}
} // namespace

// Calling this again replaces the stored context; the activity's method and the slot share one
// object.
void AndroidPlayer::Define(const std::string& playerClassName) {
    auto context = std::make_shared<JavaObject>("android.content.Context");
    auto activity = std::make_shared<JavaObject>("android.app.Activity");
    activity->DefineMethod("getApplicationContext", [context](const Arguments&) { return std::any(context); });
    Context() = context;
    JavaClass::Define(playerClassName).SetStatic("currentActivity", std::any(activity));
}

// Null until Define has run.
std::shared_ptr<JavaObject> AndroidPlayer::ApplicationContext() { return Context(); }

} // namespace javabridge
