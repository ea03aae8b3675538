#include "launcher/Main.h"

namespace launcher {

// The SDK start-up and the content update join here with the start-up sequence.
void Main::InitSDK() {}

} // namespace launcher
