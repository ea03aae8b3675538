// The caller's clock is not steady on a phone: it jumps forward over a
// suspend and may be stepped back or forth. Whatever it does, a lost segment
// is resent within about a time-out of the round trip the link really has.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/kcp/KcpPair.h"

namespace kcptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Hour = 3'600'000;

LinkConditions Delayed() {
    LinkConditions c;
    c.delayMs = 20;
    return c;
}

// Takes every message that has arrived at either end.
int Drain(KcpPair& pair) {
    Bytes buffer(4096);
    int n = 0;
    while (ikcp_recv(pair.B(), buffer.data(), static_cast<std::int32_t>(buffer.size())) >= 0) {
        ++n;
    }
    while (ikcp_recv(pair.A(), buffer.data(), static_cast<std::int32_t>(buffer.size())) >= 0) {
    }
    return n;
}

void RunFor(KcpPair& pair, std::uint32_t ms) {
    for (std::uint32_t end = pair.Now() + ms; pair.Now() < end;) {
        pair.Tick();
        Drain(pair);
    }
}

// Two seconds of 20 Hz messages both ways: the round trip is measured.
void WarmUp(KcpPair& pair) {
    const Bytes message = MakeMessage(1, 60);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(ikcp_send(pair.A(), message.data(), 60), 0);
        ASSERT_EQ(ikcp_send(pair.B(), message.data(), 60), 0);
        RunFor(pair, 50);
    }
    ASSERT_EQ(ikcp_waitsnd(pair.A()), 0);
}

void Send(KcpPair& pair) {
    const Bytes message = MakeMessage(2, 100);
    ASSERT_EQ(ikcp_send(pair.A(), message.data(), 100), 0);
}

// A sends a message whose first transmission is lost (or not); the time until
// B has it.
std::uint32_t Deliver(KcpPair& pair, bool lost) {
    pair.EndA().dropData = lost ? 1 : 0;
    Send(pair);
    const std::uint32_t sent = pair.Now();
    while (pair.Now() < sent + 200'000) {
        pair.Tick();
        if (Drain(pair) > 0) {
            break;
        }
    }
    return pair.Now() - sent;
}

struct JumpCase {
    std::string name;
    std::function<void(KcpPair&)> jump;  // with a message just sent and its acknowledgement on the way
};

std::ostream& operator<<(std::ostream& os, const JumpCase& c) { return os << c.name; }

class KcpForwardJumpTest : public ::testing::TestWithParam<JumpCase> {};

// The acknowledgement of a transmission made before the jump comes in after
// it: it must not be taken for a round trip as long as the jump.
TEST_P(KcpForwardJumpTest, ALossAfterwardsIsResentWithinASecond) {
    KcpPair pair(Game(), Delayed(), 1);
    WarmUp(pair);
    ASSERT_FALSE(HasFatalFailure());
    Send(pair);
    RunFor(pair, 5);
    GetParam().jump(pair);
    RunFor(pair, 500);
    EXPECT_LE(Deliver(pair, true), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, KcpForwardJumpTest,
    ::testing::Values(
        JumpCase{"ClockStepsAnHourForward", [](KcpPair& pair) { pair.EndA().skew += Hour; }},
        JumpCase{"SuspendedForAnHourUpdatingFirstOnResume",
                 [](KcpPair& pair) {
                     pair.EndA().suspended = true;
                     while (pair.Now() < Hour) {
                         pair.Tick(10);
                     }
                     pair.EndA().suspended = false;
                     pair.Tick(1, true);
                 }},
        // The message is lost for half a minute, so its time-out grows past
        // nine seconds; a step of nine seconds then does not resend it, and
        // the acknowledgement of its latest transmission spans the step.
        JumpCase{"NineSecondsOverABackedOffSegment",
                 [](KcpPair& pair) {
                     RunFor(pair, 100);
                     ASSERT_EQ(ikcp_waitsnd(pair.A()), 0);
                     LinkConditions cut = Delayed();
                     cut.lossPercent = 100;
                     pair.LinkAB().SetConditions(cut);
                     Send(pair);
                     RunFor(pair, 30'000);
                     pair.LinkAB().SetConditions(Delayed());
                     const std::uint64_t pushes = pair.EndA().commands[0];
                     while (pair.EndA().commands[0] == pushes) {
                         pair.Tick();
                     }
                     pair.Tick();
                     pair.EndA().skew += 9'000;
                 }}),
    [](const ::testing::TestParamInfo<JumpCase>& param) { return param.param.name; });

struct StepBackCase {
    std::string name;
    std::uint32_t step;
    bool lostInFlight;  // else the message is sent a while after the step
    std::uint32_t within;
};

std::ostream& operator<<(std::ostream& os, const StepBackCase& c) { return os << c.name; }

class KcpStepBackTest : public ::testing::TestWithParam<StepBackCase> {};

// A step back costs at most an interval and a time-out: no wait until the
// clock is back where it was, no deadline left in the old time.
TEST_P(KcpStepBackTest, CostsAtMostATimeout) {
    const StepBackCase& c = GetParam();
    KcpPair pair(Game(), Delayed(), 2);
    WarmUp(pair);
    ASSERT_FALSE(HasFatalFailure());
    RunFor(pair, 1000);
    std::uint32_t took = 0;
    if (c.lostInFlight) {
        pair.EndA().dropData = 1;
        Send(pair);
        const std::uint32_t sent = pair.Now();
        RunFor(pair, 5);
        pair.EndA().skew -= c.step;
        while (pair.Now() < sent + 2 * Hour) {
            pair.Tick();
            if (Drain(pair) > 0) {
                break;
            }
        }
        took = pair.Now() - sent;
    } else {
        pair.EndA().skew -= c.step;
        RunFor(pair, 100);
        took = Deliver(pair, false);
    }
    EXPECT_LE(took, c.within);
}

INSTANTIATE_TEST_SUITE_P(Steps, KcpStepBackTest,
                         ::testing::Values(StepBackCase{"TwoSecondsThenSend", 2'000, false, 100},
                                           StepBackCase{"NineSecondsThenSend", 9'000, false, 100},
                                           StepBackCase{"AnHourThenSend", Hour, false, 100},
                                           StepBackCase{"TwoSecondsWithALossInFlight", 2'000, true, 1000},
                                           StepBackCase{"NineSecondsWithALossInFlight", 9'000, true, 1000},
                                           StepBackCase{"AnHourWithALossInFlight", Hour, true, 1000}),
                         [](const ::testing::TestParamInfo<StepBackCase>& param) { return param.param.name; });

} // namespace
} // namespace kcptest
