/*
 * Nests the enumerations in one class, so that names used by several of them, such as Tolva or
 * Formal, stay apart. ZephSetting stores some of these values, Logger compares log levels by
 * number, and the ToText overloads turn values into text. The fixed 32-bit underlying type lets an
 * enum hold any 32-bit number, member or not, so code that switches over a value must also handle
 * numbers without a name.
 */
#pragma once
// The enumerations shared with the downloaded game code, and the player's
// settings record (used by the game code only). The values are part of the
// interface and fixed. As text a value gives its member name (through
// ToText, which composite formatting uses); a value that is no member gives
// its number.
#include <cstdint>
#include <string>

namespace launcher {

class ZephConst {
public:
    ZephConst() = default;

    // Zero is Invalid, so a value-initialized variable names none of the real types.
    enum class RedPointType : std::int32_t {
        Invalid = 0, Task = 1, Achieve = 2, BattlePass = 3, NewPlayerTask = 4, Activity = 5, WorldExpedition = 6,
    };
    // No member is zero, so a value-initialized variable holds a number without a name.
    enum class UserChangeType : std::int32_t {
        Name = 103, Icon = 105, IconEdge = 106, Star = 107, StarRank = 108, GameStatus = 111,
    };
    enum class LastLoginType : std::int32_t {
        None = 0, Visitor = 1, VerifyCode = 2, Acount = 3, TapTap = 4, Tolva = 5, QQ = 6, WeChat = 7,
    };
    // Zero is a real choice: an asset whose address was left unset selects Test248.
    enum class TcpServerAddress : std::int32_t { Test248 = 0, Harrow = 1, Public98 = 2 };
    enum class PackageType : std::int32_t { Develop = 0, Stable = 1, Product = 2 };
    // Starts at 1, so zero means that no channel was chosen.
    enum class ChannelType : std::int32_t {
        Official = 1, iOS = 2, Tolva = 3, TapTap = 4, ByteDance = 5, KuaiShou = 6, MobileQQ = 7,
    };
    enum class Environment : std::int32_t { Formal = 0, Test = 1, LocalMultiplayer = 2 };
    // The order matters because Logger compares levels with <=. At Warning (3), LogWarning passes
    // as 3 <= 3 and LogError as 3 <= 4, but Log is dropped as 3 <= 2 is false.
    enum class LogLevel : std::int32_t { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };
    enum class GameArea : std::int32_t { Formal = 300, Test = 248 };
    enum class Rarity : std::int32_t { Normal = 1, Rare = 2, Epic = 3, Legend = 4, Ultimate = 5 };
    // The numbers are not contiguous, so counting from the first member to the last would pass
    // through many values without a name.
    enum class SpecialItem : std::int32_t {
        Diamond = 200001,
        AbnormalSpar = 200002,
        AwardBox_Normal = 210001,
        AwardBox_Rare = 210002,
        AwardBox_Epic = 210003,
        AwardBox_Legend = 210004,
        WeaponBlindBox = 320002,
        OrnamentBlindBox = 320003,
        Save = 340001,
        Revive = 340002,
    };
    enum class SpecialOrnament : std::int32_t { BatWing = 2067, FairyWing = 2068 };

    // The player's settings, in storage order.
    struct Setting {
        // Seven fields of four bytes each follow one another without padding, so reordering them
        // or changing a type shifts the fields behind.
        float MusicVolume = 0.0f;
        float EffectVolume = 0.0f;
        std::int32_t CameraShake = 0;
        std::int32_t ImageQuality = 0;
        std::int32_t FrameRate = 0;
        std::int32_t JoystickFixed = 0;
        std::int32_t HurtNumber = 0;
    };

    // The friend declarations let an unqualified ToText call find the right overload through its
    // argument's type, even from another namespace.
    friend std::string ToText(RedPointType value);
    friend std::string ToText(UserChangeType value);
    friend std::string ToText(LastLoginType value);
    friend std::string ToText(TcpServerAddress value);
    friend std::string ToText(PackageType value);
    friend std::string ToText(ChannelType value);
    friend std::string ToText(Environment value);
    friend std::string ToText(LogLevel value);
    friend std::string ToText(GameArea value);
    friend std::string ToText(Rarity value);
    friend std::string ToText(SpecialItem value);
    friend std::string ToText(SpecialOrnament value);
};

// A friend declaration alone is invisible to ordinary lookup. These repeat the functions at
// namespace level, so that a qualified call such as launcher::ToText(value) also compiles.
std::string ToText(ZephConst::RedPointType value);
std::string ToText(ZephConst::UserChangeType value);
std::string ToText(ZephConst::LastLoginType value);
std::string ToText(ZephConst::TcpServerAddress value);
std::string ToText(ZephConst::PackageType value);
std::string ToText(ZephConst::ChannelType value);
std::string ToText(ZephConst::Environment value);
std::string ToText(ZephConst::LogLevel value);
std::string ToText(ZephConst::GameArea value);
std::string ToText(ZephConst::Rarity value);
std::string ToText(ZephConst::SpecialItem value);
std::string ToText(ZephConst::SpecialOrnament value);

} // namespace launcher
