/*
 * Checks colours built from packed and per-channel values, including the error for a bad channel,
 * and the redirection of log text through a replaceable sink. The logging test swaps a shared
 * pointer and must put the old one back before its own local sink goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/common/Color.h"
#include "physics/common/DumpLogger.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

TEST(Color, FromArgbForms) {
    EXPECT_EQ(Color::FromArgb(255, 0, 0), Color::Red);
    EXPECT_EQ(Color::Red.Value(), 4294901760);
    EXPECT_EQ(Color::FromArgb(-1).Value(), 0xFFFFFFFF);
    EXPECT_EQ(Color(-1).Value(), -1);
    // Float channels are scaled by 255 and truncated: 0.5 gives 127.5, kept as 127. Alpha, left
    // out here, becomes 255.
    const Color grey = Color::FromArgb(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(grey.A(), 255);
    EXPECT_EQ(grey.R(), 127);
    EXPECT_EQ(grey.G(), 127);
    EXPECT_EQ(grey.B(), 127);
    EXPECT_EQ(Color::Yellow.R(), 255);
    EXPECT_EQ(Color::Yellow.G(), 255);
    EXPECT_EQ(Color::Yellow.B(), 0);
    EXPECT_EQ(Color::Yellow.A(), 255);
}

TEST(Color, ChannelOutOfRangeNamesTheFirstBadChannel) {
    try {
        Color::FromArgb(256, 0, 0, 0);
        FAIL();
    } catch (const corelib::ArgumentException& e) {
        EXPECT_EQ(e.Message(),
                  "Value of '256' is not valid for 'alpha'. 'alpha' should be greater than or equal to 0 and less "
                  "than or equal to 255.");
    }
    try {
        // Red and green are both out of range, and red is reported first: 1.5 * 255 = 382.5,
        // truncated to 382.
        Color::FromArgb(1.0f, 1.5f, -0.1f, 0.0f);
        FAIL();
    } catch (const corelib::ArgumentException& e) {
        EXPECT_NE(e.Message().find("'382' is not valid for 'red'"), std::string::npos) << e.Message();
    }
}

namespace {
struct RecordingSink : IDumpLogger {
    std::vector<std::string> lines;
    void Log(const std::string& message) override { lines.push_back(message); }
};
} // namespace

TEST(DumpLogger, RoutesToTheInstalledSinkAndToleratesNone) {
    IDumpLogger* previous = DumpLogger::Instance();
    RecordingSink sink;
    DumpLogger::SetInstance(&sink);
    DumpLogger::Log("a");
    // With no sink installed the message is discarded, so it must not show up in sink.lines.
    DumpLogger::SetInstance(nullptr);
    DumpLogger::Log("dropped");
    DumpLogger::SetInstance(previous);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"a"});
    testing::internal::CaptureStdout();
    DumpLogger::Log("b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "b\n");
}
