#pragma once
// The engine's player class on the Java side: its static field
// "currentActivity" holds the running activity, whose "getApplicationContext"
// gives the application's context.
#include <memory>
#include <string>

#include "platform/javabridge/JavaObject.h"

namespace javabridge {

class AndroidPlayer {
public:
    // Defines the player class under that name, with a fresh activity and context.
    static void Define(const std::string& playerClassName);
    // The context the activity gives (null before Define).
    static std::shared_ptr<JavaObject> ApplicationContext();
};

} // namespace javabridge
