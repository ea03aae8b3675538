/*
 * Sends three short messages from a client to a server and back, using KCP over two non-blocking
 * UDP sockets within one thread. Run opens both sockets, swaps their addresses, attaches a control
 * object to each and queues the messages. It then alternates between pumping datagrams into KCP
 * and reading finished messages out, until three echoes are back or the rounds run out.
 */
#include "examples/hotfix/LoopbackChat.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/engine/Log.h"
#include "transport/Kcp.h"

namespace vireo {

namespace {

// KCP holds a pointer to its peer for sending, so a peer must not move or go away before its
// control object is released.
struct Peer {
    int socket = -1;
    sockaddr_in address{};
    sockaddr_in remote{};
    void* kcp = nullptr;
};

// The result of the send isn't checked: to KCP a datagram that failed to leave looks like one lost
// on the way, and it is sent again.
std::int32_t Output(const std::uint8_t* buf, std::int32_t len, void*, void* user) {
    Peer* peer = static_cast<Peer*>(user);
    ::sendto(peer->socket, buf, static_cast<std::size_t>(len), 0, reinterpret_cast<const sockaddr*>(&peer->remote),
             sizeof peer->remote);
    return 0;
}

// Port 0 lets the system pick a free port, and getsockname then writes the real one into address
// for the other peer to use. On failure the socket may still be open; closing it is up to the
// caller.
bool Open(Peer& peer) {
    peer.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (peer.socket < 0) return false;
    peer.address.sin_family = AF_INET;
    peer.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.address.sin_port = 0;
    if (::bind(peer.socket, reinterpret_cast<const sockaddr*>(&peer.address), sizeof peer.address) != 0) return false;
    socklen_t length = sizeof peer.address;
    return ::getsockname(peer.socket, reinterpret_cast<sockaddr*>(&peer.address), &length) == 0;
}

void Pump(Peer& peer, std::uint32_t now) {
    std::uint8_t datagram[2048];
    for (;;) {
        const ssize_t n = ::recv(peer.socket, datagram, sizeof datagram, 0);
        // A non-blocking socket returns -1 once its queue is empty, which ends the loop.
        if (n <= 0) break;
        transport::Kcp::KcpInput(peer.kcp, datagram, 0, static_cast<std::int32_t>(n));
    }
    // Runs after the input so that acknowledgements for what just arrived can leave in the same
    // update.
    transport::Kcp::KcpUpdate(peer.kcp, now);
}

std::string Receive(Peer& peer) {
    const std::int32_t size = transport::Kcp::KcpPeeksize(peer.kcp);
    // No complete message yields an empty string, which the callers' loops take as the end.
    if (size <= 0) return {};
    std::string message(static_cast<std::size_t>(size), '\0');
    transport::Kcp::KcpRecv(peer.kcp, reinterpret_cast<std::uint8_t*>(message.data()), size);
    return message;
}

void Send(Peer& peer, const std::string& message) {
    transport::Kcp::KcpSend(peer.kcp, reinterpret_cast<const std::uint8_t*>(message.data()),
                            static_cast<std::int32_t>(message.size()));
}

} // namespace

int LoopbackChat::Run() {
    Peer client;
    Peer server;
    // If the client fails, the server is never opened and its socket stays -1, which is why both
    // are tested before closing.
    if (!Open(client) || !Open(server)) {
        engine::Log::Warning("[Game] kcp: no loopback sockets");
        if (client.socket >= 0) ::close(client.socket);
        if (server.socket >= 0) ::close(server.socket);
        return 0;
    }
    client.remote = server.address;
    server.remote = client.address;
    const std::uint32_t conversation = 0x5649u;
    for (Peer* peer : {&client, &server}) {
        peer->kcp = transport::Kcp::KcpCreate(conversation, peer);
        transport::Kcp::KcpSetoutput(peer->kcp, Output);
        transport::Kcp::KcpNodelay(peer->kcp, 1, 10, 2, 1);
    }

    const char* const messages[] = {"hello", "move 3 4", "bye"};
    int echoed = 0;
    for (const char* message : messages) {
        engine::Log::Info(std::string("[Game] kcp: client sends \"") + message + "\"");
        // This only queues the message; datagrams leave when Pump updates the control object.
        Send(client, message);
    }
    const auto start = std::chrono::steady_clock::now();
    // The limit bounds the wait if echoes don't come back: 2,000 rounds with a sleep of at least 1
    // ms give it two seconds or more.
    for (int round = 0; round < 2000 && echoed < 3; ++round) {
        const auto now = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        Pump(client, now);
        Pump(server, now);
        for (std::string got = Receive(server); !got.empty(); got = Receive(server)) {
            engine::Log::Info("[Game] kcp: server got \"" + got + "\", echoes it");
            // The echo is queued here and goes out with the server's Pump in the next round.
            Send(server, "echo: " + got);
        }
        for (std::string got = Receive(client); !got.empty(); got = Receive(client)) {
            engine::Log::Info("[Game] kcp: client got \"" + got + "\"");
            ++echoed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (Peer* peer : {&client, &server}) {
        transport::Kcp::KcpRelease(peer->kcp);
        ::close(peer->socket);
    }
    engine::Log::Info("[Game] kcp: " + std::to_string(echoed) + " of 3 messages made the round trip");
    return echoed;
}

} // namespace vireo
