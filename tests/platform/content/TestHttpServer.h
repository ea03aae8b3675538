#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) serving the files of
// one folder, with injectable faults per path. One thread per connection;
// everything stops, bounded in time, when the server is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace contenttest {

class TestHttpServer {
public:
    enum class Fault {
        None,
        NotFound,    // 404
        ServerError, // 500
        Stall,       // a first piece of the body, then silence until the client gives up (at most 10 s)
        Truncated,   // announces the full length, sends half, closes
        Tampered,    // the full length with one byte changed
        Trickle,     // the full length, paced at the rule's bytes per second
        Redirect,    // 302 to another path, with a short body
    };

    // The accepting thread starts last, once the socket listens and port_ is known, so Url is
    // valid as soon as construction ends. A client that connects earlier than the first accept
    // waits in the listen backlog.
    explicit TestHttpServer(std::filesystem::path root) : root_(std::move(root)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so servers running side by side do not collide.
        // getsockname below reads back the number picked.
        address.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
            // The destructor does not run when a constructor throws, so the socket has to be
            // closed by hand here.
            close(listener_);
            throw std::runtime_error("bind/listen");
        }
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~TestHttpServer() {
        // The order matters: once the acceptor is joined no new worker can appear, so the swapped
        // list is complete, and the listening socket is closed only when nobody polls it.
        stop_ = true;
        acceptor_.join();
        close(listener_);
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        // Joined without holding mutex_, because a worker may still need it in RuleFor and would
        // otherwise deadlock with this thread.
        for (auto& worker : workers) worker.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Requests whose path ends with suffix get the fault, after the first
    // `spared` of them were served normally.
    void SetFault(const std::string& suffix, Fault fault, int spared = 0) {
        std::lock_guard lock(mutex_);
        if (fault == Fault::None) faults_.erase(suffix);
        else faults_[suffix] = {fault, spared, 0};
    }
    // Requests whose path ends with suffix get their body at bytesPerSecond;
    // with announced beyond the body's length, the server claims that length
    // and goes on sending blanks after the body.
    void SetTrickle(const std::string& suffix, int bytesPerSecond, std::int64_t announced = -1) {
        std::lock_guard lock(mutex_);
        faults_[suffix] = {Fault::Trickle, 0, bytesPerSecond, announced};
    }
    void ClearFaults() {
        std::lock_guard lock(mutex_);
        faults_.clear();
    }
    int Requests() const { return requests_.load(); }

private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms limit is what lets the loop notice stop_ when no client connects.
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            // The lambda closes the client after Serve, so Serve can return from any branch
            // without leaking the descriptor. Finished threads stay in workers_ until the
            // destructor joins them.
            workers_.emplace_back([this, client] {
                Serve(client);
                close(client);
            });
        }
    }

    static void SendAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed connection into an error instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    struct Rule {
        Fault Kind = Fault::None;
        int Spared = 0;
        int BytesPerSecond = 0;
        std::int64_t Announced = -1;
    };

    // Returns a copy, so the worker can use the rule after the lock is released. Suffixes are
    // tried in map order and the first match decides, even when it only uses up a spared request.
    // With Spared at 2, two matching requests get the default rule and the third gets the fault.
    Rule RuleFor(const std::string& path) {
        std::lock_guard lock(mutex_);
        for (auto& [suffix, rule] : faults_) {
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                if (rule.Spared > 0) {
                    --rule.Spared;
                    return {};
                }
                return rule;
            }
        }
        return {};
    }

    // Waits up to the time given; false once the client has closed its end or the server stops.
    bool ClientStays(int client, std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        char byte;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            pollfd p{client, POLLIN, 0};
            // A readable socket whose recv gives 0 bytes means the client closed its end. Stray
            // bytes are read and dropped one at a time.
            if (poll(&p, 1, 10) > 0 && recv(client, &byte, 1, MSG_DONTWAIT) == 0) return false;
        }
        return !stop_;
    }

    // At most 20 pieces a second, each at least one byte.
    void Trickle(int client, const std::string& body, int bytesPerSecond) {
        // At 1000 bytes per second a piece is 50 bytes with a pause of 50 ms. At 10 the division
        // gives 0, so the piece is raised to 1 byte and the pause is 100 ms. A rate of 0 is
        // treated as 1 in the pause, which avoids dividing by zero.
        const std::size_t piece = static_cast<std::size_t>(std::max(1, bytesPerSecond / 20));
        const auto pause = std::chrono::milliseconds(1000 * static_cast<long>(piece) / std::max(1, bytesPerSecond));
        for (std::size_t at = 0; at < body.size(); at += piece) {
            if (!ClientStays(client, pause)) return;
            const std::string part = body.substr(at, piece);
            if (send(client, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size())) return;
        }
    }

    void Serve(int client) {
        timeval timeout{2, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        ++requests_;
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method, path;
        line >> method >> path;
        const Rule rule = RuleFor(path);
        const Fault fault = rule.Kind;
        std::string body;
        const bool found = method == "GET" && path.find("..") == std::string::npos && ReadFile(path, body);
        if (fault == Fault::NotFound || !found) return SendAll(client, Status("404 Not Found", "missing"));
        if (fault == Fault::ServerError) return SendAll(client, Status("500 Internal Server Error", "broken"));
        if (fault == Fault::Redirect) return SendAll(client, Status("302 Found\r\nLocation: /elsewhere", "moved"));
        if (fault == Fault::Trickle && rule.Announced > static_cast<std::int64_t>(body.size())) {
            body.resize(static_cast<std::size_t>(rule.Announced), ' ');
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        if (fault == Fault::Tampered && !body.empty()) body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x5a);
        if (fault == Fault::Truncated) return SendAll(client, head + body.substr(0, body.size() / 2));
        if (fault == Fault::Stall) {
            SendAll(client, head + body.substr(0, std::min<std::size_t>(body.size() / 2, 1024)));
            ClientStays(client, std::chrono::seconds(10));
            return;
        }
        if (fault == Fault::Trickle) {
            SendAll(client, head);
            Trickle(client, body, rule.BytesPerSecond);
            return;
        }
        SendAll(client, head + body);
    }

    static std::string Status(const std::string& status, const std::string& text) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(text.size()) +
               "\r\nConnection: close\r\n\r\n" + text;
    }

    bool ReadFile(const std::string& path, std::string& body) const {
        // Dropping the leading slash keeps the path relative. Joined as an absolute path it would
        // replace root_ altogether. The file is opened anew per request, so a test may change it
        // between two requests.
        std::ifstream in(root_ / path.substr(1), std::ios::binary);
        if (!in) return false;
        std::ostringstream text;
        text << in.rdbuf();
        body = text.str();
        return true;
    }

    std::filesystem::path root_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::string, Rule> faults_;
};

} // namespace contenttest
