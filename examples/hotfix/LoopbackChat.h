#pragma once
// The sample's network: two KCP control objects talking over UDP sockets on
// 127.0.0.1 (bounded in messages and time).

namespace vireo {

class LoopbackChat {
public:
    // The number of messages that made the round trip.
    static int Run();
};

} // namespace vireo
