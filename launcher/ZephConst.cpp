/*
 * Converts enum values to text through one shared lookup. Each ToText overload passes its value
 * and a list of value-and-name pairs to Name, which returns the matching name or, failing that,
 * the decimal number. The lists are written by hand, so a member added to an enum appears as a
 * number until its pair is added here too.
 */
#include "launcher/ZephConst.h"

#include <initializer_list>
#include <utility>

namespace launcher {

namespace {

// Searches the pairs in order, which is enough for lists this short. E is deduced from the value,
// so the braced pairs in each caller need no type of their own.
template <class E>
std::string Name(E value, std::initializer_list<std::pair<E, const char*>> members) {
    for (const auto& [member, name] : members) {
        // The returned std::string copies the characters, so nothing refers to the temporary list
        // after the call.
        if (member == value) return name;
    }
    // Reached by a number cast into the enum that has no pair. The cast to a 32-bit integer loses
    // nothing because the enums are declared with that underlying type.
    return std::to_string(static_cast<std::int32_t>(value));
}

} // namespace

std::string ToText(ZephConst::RedPointType v) {
    using E = ZephConst::RedPointType;
    return Name(v, {{E::Invalid, "Invalid"}, {E::Task, "Task"}, {E::Achieve, "Achieve"}, {E::BattlePass, "BattlePass"},
                    {E::NewPlayerTask, "NewPlayerTask"}, {E::Activity, "Activity"},
                    {E::WorldExpedition, "WorldExpedition"}});
}

// The numbers have gaps: 105 gives "Icon", but 104 matches no pair and gives "104".
std::string ToText(ZephConst::UserChangeType v) {
    using E = ZephConst::UserChangeType;
    return Name(v, {{E::Name, "Name"}, {E::Icon, "Icon"}, {E::IconEdge, "IconEdge"}, {E::Star, "Star"},
                    {E::StarRank, "StarRank"}, {E::GameStatus, "GameStatus"}});
}

// The text repeats each member's spelling exactly, "Acount" included, so code that compares this
// text must use the same spelling.
std::string ToText(ZephConst::LastLoginType v) {
    using E = ZephConst::LastLoginType;
    return Name(v, {{E::None, "None"}, {E::Visitor, "Visitor"}, {E::VerifyCode, "VerifyCode"}, {E::Acount, "Acount"},
                    {E::TapTap, "TapTap"}, {E::Tolva, "Tolva"}, {E::QQ, "QQ"}, {E::WeChat, "WeChat"}});
}

std::string ToText(ZephConst::TcpServerAddress v) {
    using E = ZephConst::TcpServerAddress;
    return Name(v, {{E::Test248, "Test248"}, {E::Harrow, "Harrow"}, {E::Public98, "Public98"}});
}

std::string ToText(ZephConst::PackageType v) {
    using E = ZephConst::PackageType;
    return Name(v, {{E::Develop, "Develop"}, {E::Stable, "Stable"}, {E::Product, "Product"}});
}

// Members start at 1, so the zero that a new ZephSetting holds comes out as "0".
std::string ToText(ZephConst::ChannelType v) {
    using E = ZephConst::ChannelType;
    return Name(v, {{E::Official, "Official"}, {E::iOS, "iOS"}, {E::Tolva, "Tolva"}, {E::TapTap, "TapTap"},
                    {E::ByteDance, "ByteDance"}, {E::KuaiShou, "KuaiShou"}, {E::MobileQQ, "MobileQQ"}});
}

std::string ToText(ZephConst::Environment v) {
    using E = ZephConst::Environment;
    return Name(v, {{E::Formal, "Formal"}, {E::Test, "Test"}, {E::LocalMultiplayer, "LocalMultiplayer"}});
}

std::string ToText(ZephConst::LogLevel v) {
    using E = ZephConst::LogLevel;
    return Name(v, {{E::Verbose, "Verbose"}, {E::Debug, "Debug"}, {E::Info, "Info"}, {E::Warning, "Warning"},
                    {E::Error, "Error"}});
}

// Environment has members with the same two names, so the text alone does not tell which enum a
// value came from: 300 gives "Formal" here, while there it is 0.
std::string ToText(ZephConst::GameArea v) {
    using E = ZephConst::GameArea;
    return Name(v, {{E::Formal, "Formal"}, {E::Test, "Test"}});
}

std::string ToText(ZephConst::Rarity v) {
    using E = ZephConst::Rarity;
    return Name(v, {{E::Normal, "Normal"}, {E::Rare, "Rare"}, {E::Epic, "Epic"}, {E::Legend, "Legend"},
                    {E::Ultimate, "Ultimate"}});
}

// Underscores in member names are kept, so 210001 gives "AwardBox_Normal".
std::string ToText(ZephConst::SpecialItem v) {
    using E = ZephConst::SpecialItem;
    return Name(v, {{E::Diamond, "Diamond"}, {E::AbnormalSpar, "AbnormalSpar"}, {E::AwardBox_Normal, "AwardBox_Normal"},
                    {E::AwardBox_Rare, "AwardBox_Rare"}, {E::AwardBox_Epic, "AwardBox_Epic"},
                    {E::AwardBox_Legend, "AwardBox_Legend"}, {E::WeaponBlindBox, "WeaponBlindBox"},
                    {E::OrnamentBlindBox, "OrnamentBlindBox"}, {E::Save, "Save"}, {E::Revive, "Revive"}});
}

std::string ToText(ZephConst::SpecialOrnament v) {
    using E = ZephConst::SpecialOrnament;
    return Name(v, {{E::BatWing, "BatWing"}, {E::FairyWing, "FairyWing"}});
}

} // namespace launcher
