// Datagrams that no honest peer of this conversation sends: acknowledgements
// of data never sent, stale or forged ones, and malformed bytes, fed into a
// conversation that must go on as if they had never come.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/kcp/KcpCapture.h"
#include "tests/platform/kcp/KcpForge.h"
#include "tests/platform/kcp/KcpPair.h"
#include "tests/platform/kcp/KcpStream.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Conv = 0x5EED;
constexpr std::uint8_t Push = 81;
constexpr std::uint8_t Ack = 82;
constexpr std::uint8_t Wask = 83;
constexpr std::uint8_t Wins = 84;

struct Fields : SegmentFields {
    Fields() {
        conv = Conv;
        cmd = Wins;
    }
};

LinkConditions Cut() {
    LinkConditions c;
    c.lossPercent = 100;
    return c;
}

LinkConditions Delayed() {
    LinkConditions c;
    c.delayMs = 5;
    return c;
}

// Receives what has arrived at to; returns the number of messages taken.
int Drain(ikcpcb* to) {
    Bytes buffer(4096);
    int n = 0;
    while (ikcp_recv(to, buffer.data(), static_cast<std::int32_t>(buffer.size())) >= 0) {
        ++n;
    }
    return n;
}

struct StaleUnaCase {
    std::string name;
    std::uint8_t cmd;
    std::uint32_t beyond;  // how far una lies past the next sequence number to send
};

std::ostream& operator<<(std::ostream& os, const StaleUnaCase& c) { return os << c.name; }

class KcpStaleUnaTest : public ::testing::TestWithParam<StaleUnaCase> {};

// Ten messages are in flight and their first transmission is lost. A datagram
// that acknowledges more than was ever sent (a stale one of an earlier
// conversation with the same id, or a forged one) is refused whole: nothing
// counts as acknowledged, and the ten are resent and arrive.
TEST_P(KcpStaleUnaTest, IsRefusedAndTheDataStillArrives) {
    const StaleUnaCase& c = GetParam();
    KcpPair pair(Game(), Delayed(), 1);
    pair.LinkAB().SetConditions(Cut());
    const Bytes message = MakeMessage(1, 100);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    }
    for (int i = 0; i < 5; ++i) {
        pair.Tick();
    }
    ASSERT_EQ(pair.EndA().nextSn, 10u);
    ASSERT_EQ(ikcp_waitsnd(pair.A()), 10);

    Fields f;
    f.cmd = c.cmd;
    f.ts = pair.Now();
    f.una = pair.EndA().nextSn + c.beyond;
    f.len = c.cmd == Push ? 4 : 0;
    EXPECT_EQ(Input(pair.A(), MakeSegment(f)), IKCP_INPUT_SHORT);
    EXPECT_EQ(ikcp_waitsnd(pair.A()), 10);

    pair.LinkAB().SetConditions(Delayed());
    int received = 0;
    while (pair.Now() < 10'000 && received < 10) {
        pair.Tick();
        received += Drain(pair.B());
    }
    EXPECT_EQ(received, 10);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, KcpStaleUnaTest,
                         ::testing::Values(StaleUnaCase{"AckOneBeyond", Ack, 1}, StaleUnaCase{"PushOneBeyond", Push, 1},
                                           StaleUnaCase{"WindowAskFarBeyond", Wask, 5000},
                                           StaleUnaCase{"WindowTellHalfTheSpace", Wins, 0x7FFFFFF0u}),
                         [](const ::testing::TestParamInfo<StaleUnaCase>& param) { return param.param.name; });

TEST(KcpUnaTest, AnAcknowledgementOfEverythingSentIsTaken) {
    KcpPair pair(Game(), Delayed(), 2);
    pair.LinkAB().SetConditions(Cut());
    const Bytes message = MakeMessage(2, 100);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
    }
    pair.Tick();
    Fields f;
    f.una = pair.EndA().nextSn;
    EXPECT_EQ(Input(pair.A(), MakeSegment(f)), 0);
    EXPECT_EQ(ikcp_waitsnd(pair.A()), 0);
}

enum class Forger { None, StaleUna, CurrentUna };

// A sends a message every 50 ms for 20 s and B reads each tick, while a
// window tell of zero is forged into A every 5 ms (with una 0, or the una B
// sends); the longest any message took.
std::uint32_t WorstDelay(const KcpConfig& config, Forger forger) {
    KcpPair pair(config, Delayed(), 4);
    const Bytes message = MakeMessage(4, 100);
    Fields closed;
    closed.wnd = 0;
    std::vector<std::uint32_t> sentAt;
    std::uint32_t worst = 0;
    std::size_t received = 0;
    while (pair.Now() < 20'000 || (received < sentAt.size() && pair.Now() < 600'000)) {
        if (pair.Now() % 50 == 0 && pair.Now() < 20'000) {
            EXPECT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
            sentAt.push_back(pair.Now());
        }
        pair.Tick();
        for (int n = Drain(pair.B()); n > 0; --n) {
            worst = std::max(worst, pair.Now() - sentAt[received++]);
        }
        if (forger != Forger::None && pair.Now() % 5 == 0) {
            closed.una = forger == Forger::CurrentUna ? pair.EndB().una : 0;
            EXPECT_EQ(Input(pair.A(), MakeSegment(closed)), 0);
        }
    }
    EXPECT_EQ(received, sentAt.size());
    return worst;
}

struct ForgedWindowCase {
    std::string name;
    KcpConfig config;
    Forger forger;
};

std::ostream& operator<<(std::ostream& os, const ForgedWindowCase& c) { return os << c.name; }

class KcpForgedWindowTest : public ::testing::TestWithParam<ForgedWindowCase> {};

// Each forged datagram shuts A's view of B's window until B's next word,
// unless it is older than that word: what B says when A asks must let the
// data go at once, before the next forged one comes.
TEST_P(KcpForgedWindowTest, ClosingDatagramsAtTwoHundredASecondDoNotStall) {
    const ForgedWindowCase& c = GetParam();
    const std::uint32_t clean = WorstDelay(c.config, Forger::None);
    EXPECT_LE(WorstDelay(c.config, c.forger), clean + 250) << "without them: " << clean << " ms";
}

KcpConfig SlowTick() {
    KcpConfig c = Game();
    c.interval = 100;
    return c;
}

INSTANTIATE_TEST_SUITE_P(Forgers, KcpForgedWindowTest,
                         ::testing::Values(ForgedWindowCase{"GameStaleUna", Game(), Forger::StaleUna},
                                           ForgedWindowCase{"GameCurrentUna", Game(), Forger::CurrentUna},
                                           ForgedWindowCase{"SlowTickCurrentUna", SlowTick(), Forger::CurrentUna},
                                           ForgedWindowCase{"DefaultStaleUna", KcpConfig{}, Forger::StaleUna}),
                         [](const ::testing::TestParamInfo<ForgedWindowCase>& param) { return param.param.name; });

struct ForgedAckCase {
    std::string name;
    bool afterSend;   // forged while the lost message is in flight
    int sn;           // relative to the lost message's sequence number
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const ForgedAckCase& c) { return os << c.name; }

class KcpForgedAckTest : public ::testing::TestWithParam<ForgedAckCase> {};

// Two identical conversations measure their round trip on a clean link, then
// lose one message. One of them first gets a forged acknowledgement whose
// timestamp is half a minute old: the lost message is resent at the same
// moment in both, well within the round-trip time-out it had.
TEST_P(KcpForgedAckTest, DoesNotFeedTheRoundTripEstimate) {
    const ForgedAckCase& c = GetParam();
    KcpPair forged(Game(), Delayed(), 3);
    KcpPair twin(Game(), Delayed(), 3);
    std::uint32_t resentAt[2] = {};
    int which = 0;
    for (KcpPair* pair : {&forged, &twin}) {
        const Bytes message = MakeMessage(3, 100);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(ikcp_send(pair->A(), message.data(), 100), 0);
        }
        while (pair->Now() < 40'000) {
            pair->Tick();
        }
        ASSERT_EQ(ikcp_waitsnd(pair->A()), 0);
        const std::uint32_t lost = pair->EndA().nextSn;
        Fields f;
        f.cmd = Ack;
        f.ts = pair->Now() - 30'000;
        f.sn = lost + static_cast<std::uint32_t>(c.sn);
        if (pair == &forged && !c.afterSend) {
            EXPECT_EQ(Input(pair->A(), MakeSegment(f)), c.expected);
        }
        pair->LinkAB().SetConditions(Cut());
        ASSERT_EQ(ikcp_send(pair->A(), message.data(), 100), 0);
        pair->Tick();
        const std::uint32_t sentAt = pair->Now();
        ASSERT_EQ(pair->EndA().nextSn, lost + 1);
        if (pair == &forged && c.afterSend) {
            EXPECT_EQ(Input(pair->A(), MakeSegment(f)), c.expected);
        }
        const std::uint64_t pushes = pair->EndA().commands[0];
        while (pair->EndA().commands[0] == pushes && pair->Now() < sentAt + 120'000) {
            pair->Tick();
        }
        resentAt[which++] = pair->Now() - sentAt;
    }
    EXPECT_EQ(resentAt[0], resentAt[1]);
    EXPECT_LE(resentAt[1], 100u);
}

INSTANTIATE_TEST_SUITE_P(Acks, KcpForgedAckTest,
                         ::testing::Values(ForgedAckCase{"NeverSent", false, 7, IKCP_INPUT_SHORT},
                                           ForgedAckCase{"AlreadyAcknowledged", false, -2, 0},
                                           ForgedAckCase{"InFlightButOlderThanItsSending", true, 0, 0}),
                         [](const ::testing::TestParamInfo<ForgedAckCase>& param) { return param.param.name; });

// What a control object has told the world so far, for forging datagrams
// against it: its next data sequence number and the clock.
struct Target {
    std::uint32_t nextSn;
    std::uint32_t now;
};

constexpr std::int32_t AnyRefusal = -100;  // some negative result

struct Hostile {
    std::string name;
    std::int32_t expected;
    std::function<Bytes(Rng&, const Target&)> make;  // empty: none this time
};

Bytes RandomBytes(Rng& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng.Next());
    }
    return b;
}

std::vector<Hostile> Hostiles() {
    return {
        {"StaleUna", IKCP_INPUT_SHORT,
         [](Rng& rng, const Target& t) {
             Fields f;
             f.cmd = rng.Percent(50) ? Ack : Wins;
             f.una = t.nextSn + 1 + rng.Below(1u << 30);
             return MakeSegment(f);
         }},
        {"AckOfDataNeverSent", IKCP_INPUT_SHORT,
         [](Rng& rng, const Target& t) {
             Fields f;
             f.cmd = Ack;
             f.ts = t.now;
             f.sn = t.nextSn + rng.Below(1000);
             return MakeSegment(f);
         }},
        // Acknowledges something sent, echoing a time before it was sent (a
        // stale datagram of an earlier conversation) or in the future.
        {"AckWithAnImpossibleTime", 0,
         [](Rng& rng, const Target& t) {
             if (t.nextSn == 0) {
                 return Bytes{};
             }
             Fields f;
             f.cmd = Ack;
             f.ts = rng.Percent(50) ? t.now - 100'000 - rng.Below(1u << 20) : t.now + 1 + rng.Below(1000);
             f.sn = t.nextSn - 1 - rng.Below(std::min(t.nextSn, 64u));
             return MakeSegment(f);
         }},
        {"RandomBytes", AnyRefusal,
         [](Rng& rng, const Target&) { return RandomBytes(rng, 1 + rng.Below(100)); }},
        {"HugeLength", IKCP_INPUT_LENGTH,
         [](Rng& rng, const Target&) {
             Fields f;
             f.cmd = Push;
             Bytes b = MakeSegment(f);
             const std::uint32_t len = 0x10000u + rng.Next();
             for (std::size_t i = 0; i < 4; ++i) {
                 b[20 + i] = static_cast<std::uint8_t>(len >> (8 * i));
             }
             return b;
         }},
        {"WrongConversation", IKCP_INPUT_SHORT,
         [](Rng& rng, const Target&) {
             Fields f;
             f.cmd = Push;
             f.conv = Conv + 1 + rng.Below(1000);
             f.len = 4;
             return MakeSegment(f);
         }},
        {"JunkAfterAValidSegment", IKCP_INPUT_SHORT,
         [](Rng& rng, const Target&) {
             Bytes b = MakeSegment(Fields{});
             const Bytes junk = RandomBytes(rng, 1 + rng.Below(40));
             b.insert(b.end(), junk.begin(), junk.end());
             return b;
         }},
    };
}

struct ConversationCase {
    std::string name;
    KcpConfig config;
};

std::ostream& operator<<(std::ostream& os, const ConversationCase& c) { return os << c.name; }

class KcpHostileConversationTest : public ::testing::TestWithParam<ConversationCase> {};

// Both ends of a conversation over a lossy link get a stream of hostile
// datagrams, every kind many times: each is refused (or ignored), the real
// traffic is never refused, and every message arrives once, in order and
// intact, both ways.
TEST_P(KcpHostileConversationTest, EveryMessageStillArrives) {
    const ConversationCase& c = GetParam();
    const LinkConditions link{10, 5, 5, 20, 10};
    KcpPair pair(c.config, link, 11, Conv);
    const std::int32_t mss = c.config.mtu - IKCP_OVERHEAD;
    Stream ab{pair.A(), pair.B(), mss, MakeMessages(0, mss, 21), 0, 0};
    Stream ba{pair.B(), pair.A(), mss, MakeMessages(1000, mss, 22), 0, 0};
    const std::vector<Hostile> hostiles = Hostiles();
    std::vector<int> injected(hostiles.size());
    Rng rng(31);
    while (pair.Now() < 600'000 && (ab.received < ab.messages.size() || ba.received < ba.messages.size())) {
        Pump(ab);
        Pump(ba);
        ASSERT_FALSE(HasFatalFailure());
        pair.Tick();
        const bool intoA = rng.Percent(50);
        const Endpoint& end = intoA ? pair.EndA() : pair.EndB();
        const std::size_t kind = rng.Below(static_cast<std::uint32_t>(hostiles.size()));
        const Bytes d = hostiles[kind].make(rng, Target{end.nextSn, pair.Now()});
        if (d.empty()) {
            continue;
        }
        const std::int32_t rc = ikcp_input(intoA ? pair.A() : pair.B(), d.data(), 0, static_cast<std::int32_t>(d.size()));
        if (hostiles[kind].expected == AnyRefusal) {
            ASSERT_LT(rc, 0) << hostiles[kind].name << " at " << pair.Now();
        } else {
            ASSERT_EQ(rc, hostiles[kind].expected) << hostiles[kind].name << " at " << pair.Now();
        }
        ++injected[kind];
    }
    EXPECT_EQ(ab.received, ab.messages.size()) << "stalled at " << pair.Now() << " ms";
    EXPECT_EQ(ba.received, ba.messages.size()) << "stalled at " << pair.Now() << " ms";
    for (std::size_t k = 0; k < hostiles.size(); ++k) {
        EXPECT_GE(injected[k], 20) << hostiles[k].name;
    }
}

KcpConfig Default() { return KcpConfig{}; }

INSTANTIATE_TEST_SUITE_P(Settings, KcpHostileConversationTest,
                         ::testing::Values(ConversationCase{"Game", Game()}, ConversationCase{"Default", Default()}),
                         [](const ::testing::TestParamInfo<ConversationCase>& param) { return param.param.name; });

} // namespace
} // namespace kcptest
