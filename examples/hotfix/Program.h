#pragma once
// The sample game code's entry type: StartHotFix builds a small physics scene
// and exchanges a few KCP messages over loopback, printing what it does.

namespace vireo {

class Program {
public:
    void StartHotFix();
    static void OnDestroy();

    // How often StartHotFix ran in this process.
    static int StartCount();
};

} // namespace vireo
