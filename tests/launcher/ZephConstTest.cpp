/*
 * Checks the numeric values, printed names and field order of the launcher's constants. Enum
 * members of different types are brought into one common row type, so a single loop can compare
 * them with a parallel list of numbers. The other tests cover values between or outside the
 * members, names inside composite formatting, and the layout of the settings record.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/ZephConst.h"
#include "platform/corelib/Format.h"

namespace {

using launcher::ToText;
using launcher::ZephConst;

// One enum member with its type removed: the printed text, the number, and the name it should
// print.
struct Member {
    std::string text;
    std::int32_t value;
    const char* name;
};

// A template, because each enum is a distinct type with its own ToText overload or instance.
template <class E>
Member M(E e, const char* name) {
    return {ToText(e), static_cast<std::int32_t>(e), name};
}

TEST(ZephConstTest, EveryMemberHasItsValueAndName) {
    using Z = ZephConst;
    const Member table[] = {
        M(Z::RedPointType::Invalid, "Invalid"), M(Z::RedPointType::WorldExpedition, "WorldExpedition"),
        M(Z::UserChangeType::Name, "Name"), M(Z::UserChangeType::Icon, "Icon"), M(Z::UserChangeType::IconEdge, "IconEdge"),
        M(Z::UserChangeType::Star, "Star"), M(Z::UserChangeType::StarRank, "StarRank"),
        M(Z::UserChangeType::GameStatus, "GameStatus"), M(Z::LastLoginType::Acount, "Acount"),
        M(Z::LastLoginType::WeChat, "WeChat"), M(Z::TcpServerAddress::Public98, "Public98"),
        M(Z::PackageType::Product, "Product"), M(Z::ChannelType::Official, "Official"), M(Z::ChannelType::iOS, "iOS"),
        M(Z::ChannelType::TapTap, "TapTap"), M(Z::ChannelType::MobileQQ, "MobileQQ"),
        M(Z::Environment::LocalMultiplayer, "LocalMultiplayer"), M(Z::LogLevel::Verbose, "Verbose"),
        M(Z::LogLevel::Error, "Error"), M(Z::GameArea::Formal, "Formal"), M(Z::GameArea::Test, "Test"),
        M(Z::Rarity::Ultimate, "Ultimate"), M(Z::SpecialItem::Diamond, "Diamond"),
        M(Z::SpecialItem::AwardBox_Legend, "AwardBox_Legend"), M(Z::SpecialItem::Revive, "Revive"),
        M(Z::SpecialOrnament::BatWing, "BatWing"), M(Z::SpecialOrnament::FairyWing, "FairyWing"),
    };
    // Matched to the table by position: the third row, Name, belongs to 103 and the fourth, Icon,
    // to 105. A new row needs its number at the same place.
    const std::int32_t values[] = {0, 6, 103, 105, 106, 107, 108, 111, 3, 7, 2, 2, 1, 2, 4, 7, 2, 0, 4,
                                   300, 248, 5, 200001, 210004, 340002, 2067, 2068};
    // ASSERT ends the test here on a length mismatch, since the loop would otherwise read past the
    // shorter array.
    ASSERT_EQ(std::size(table), std::size(values));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(table[i].text, table[i].name);
        EXPECT_EQ(table[i].value, values[i]) << table[i].name;
    }
}

// The numbers are gaps or lie just outside: 104 falls between Name (103) and Icon (105), 109
// between StarRank (108) and GameStatus (111), and 0 comes before Official (1).
TEST(ZephConstTest, ValuesThatAreNoMembersPrintAsNumbers) {
    EXPECT_EQ(ToText(static_cast<ZephConst::UserChangeType>(104)), "104");
    EXPECT_EQ(ToText(static_cast<ZephConst::UserChangeType>(109)), "109");
    EXPECT_EQ(ToText(static_cast<ZephConst::ChannelType>(0)), "0");
    EXPECT_EQ(ToText(static_cast<ZephConst::LogLevel>(-1)), "-1");
}

TEST(ZephConstTest, CompositeFormattingUsesMemberNames) {
    EXPECT_EQ(corelib::Format("{0}/{1}", ZephConst::LogLevel::Warning, ZephConst::SpecialItem::Save), "Warning/Save");
}

TEST(ZephConstTest, SettingRecordKeepsItsStorageOrder) {
    // Filled by position, so the fifth value, 60, must arrive in FrameRate. Swapping fields in the
    // struct would show up here or in the compile-time offset check.
    ZephConst::Setting s{0.5f, 0.25f, 1, 2, 60, 1, 0};
    EXPECT_EQ(s.MusicVolume, 0.5f);
    EXPECT_EQ(s.EffectVolume, 0.25f);
    EXPECT_EQ(s.FrameRate, 60);
    static_assert(offsetof(ZephConst::Setting, CameraShake) < offsetof(ZephConst::Setting, HurtNumber));
}

} // namespace
