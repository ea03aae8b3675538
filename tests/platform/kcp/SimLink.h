#pragma once
// A one-way datagram link with seeded loss, duplication, reordering and delay,
// driven by a simulated millisecond clock.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kcptest {

// Small portable generator so every platform draws the same sequence.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    // Uniform enough in [0, n) for test traffic.
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : Next() % n; }
    bool Percent(std::uint32_t p) { return Below(100) < p; }

private:
    std::uint64_t state_;
};

struct LinkConditions {
    std::uint32_t lossPercent = 0;
    std::uint32_t duplicatePercent = 0;
    std::uint32_t reorderPercent = 0;  // datagrams held back by extra delay
    std::uint32_t delayMs = 0;
    std::uint32_t jitterMs = 0;
};

class SimLink {
public:
    SimLink(const LinkConditions& conditions, std::uint64_t seed) : conditions_(conditions), rng_(seed) {}

    void Push(std::uint32_t now, const std::uint8_t* data, std::int32_t len) {
        ++sent_;
        if (rng_.Percent(conditions_.lossPercent)) {
            return;
        }
        const int copies = rng_.Percent(conditions_.duplicatePercent) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            std::uint32_t at = now + conditions_.delayMs + rng_.Below(conditions_.jitterMs + 1);
            if (rng_.Percent(conditions_.reorderPercent)) {
                at += 1 + rng_.Below(3 * conditions_.delayMs + 20);
            }
            inFlight_.push_back({at, order_++, std::vector<std::uint8_t>(data, data + len)});
        }
    }

    // Hands every datagram due at now to sink(const std::vector<uint8_t>&), in
    // arrival order (ties in sending order).
    template <typename Sink>
    void Deliver(std::uint32_t now, Sink&& sink) {
        std::vector<Datagram> due;
        auto split = std::stable_partition(inFlight_.begin(), inFlight_.end(),
                                           [now](const Datagram& d) { return static_cast<std::int32_t>(d.at - now) > 0; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(inFlight_.end()));
        inFlight_.erase(split, inFlight_.end());
        std::sort(due.begin(), due.end(),
                  [](const Datagram& a, const Datagram& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
        for (const Datagram& d : due) {
            sink(d.bytes);
        }
    }

    // From now on; datagrams already on their way keep their fate.
    void SetConditions(const LinkConditions& conditions) { conditions_ = conditions; }

    bool Empty() const { return inFlight_.empty(); }
    std::uint64_t Sent() const { return sent_; }

private:
    struct Datagram {
        std::uint32_t at;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
    };

    LinkConditions conditions_;
    Rng rng_;
    std::vector<Datagram> inFlight_;
    std::uint64_t order_ = 0;
    std::uint64_t sent_ = 0;
};

} // namespace kcptest
