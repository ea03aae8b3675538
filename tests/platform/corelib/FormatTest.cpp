/*
 * Checks the text that Format builds from numbered placeholders, and that a broken format string
 * throws instead of giving partial text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

using corelib::Format;

namespace {
struct Named {
    std::string ToString() const { return "named"; }
};
enum class Kind : std::uint8_t { A = 3 };
} // namespace

TEST(Format, ReplacesNumberedPlaceholders) {
    EXPECT_EQ(Format("{1} before {0}, {1} again", 1, "two"), "two before 1, two again");
    EXPECT_EQ(Format("{0} {1} {2} {3}", true, false, std::int64_t{-9000000000}, 'c'), "True False -9000000000 c");
    // An enum is written as its number, even though its underlying type is a character type.
    EXPECT_EQ(Format("[{0}] {1}", Named{}, Kind::A), "[named] 3");
    EXPECT_EQ(Format("no placeholders"), "no placeholders");
}

TEST(Format, BracesAndFormatParts) {
    // The outer pairs {{ and }} become single braces around the replaced {0}.
    EXPECT_EQ(Format("{{{0}}}", 5), "{5}");
    EXPECT_EQ(Format("{0:F2}", 7), "7");  // the format part is ignored
}

TEST(Format, MalformedPlaceholderIsAnError) {
    // Only one argument is passed, so index 1 is already out of range.
    for (const char* format : {"{1}", "{0", "{}", "{x}", "text {"}) {
        EXPECT_THROW((void)Format(format, 1), corelib::ArgumentException) << format;
    }
}
