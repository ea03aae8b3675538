/*
 * Builds small metadata images in memory, writes them to bytes and checks what parsing and
 * supplementing make of them. Image supplies the valid bytes, and the damage cases each change one
 * thing in a copy. Results come back as enum values, not exceptions. Supplemented assemblies are
 * recorded across calls, so the order of the calls in the last test matters.
 */
#include <gtest/gtest.h>

#include "platform/runtime/MetadataImage.h"
#include "platform/runtime/RuntimeApi.h"

namespace {

using runtime::LoadImageResult;
using runtime::MetadataImage;
using runtime::RuntimeApi;
using runtime::SupplementMode;

// An empty name is written without complaint here and is refused only on parsing, which the "no
// name" case uses.
std::vector<std::uint8_t> Image(const std::string& name, std::uint16_t flags = MetadataImage::SupersetFlag) {
    MetadataImage image;
    image.Flags = flags;
    image.AssemblyName = name;
    image.Payload = {1, 2, 3, 4, 5};
    return image.Write();
}

TEST(MetadataTest, ImageRoundTrips) {
    MetadataImage parsed;
    ASSERT_EQ(MetadataImage::Parse(Image("a.dll", 0), parsed), LoadImageResult::OK);
    EXPECT_EQ(parsed.AssemblyName, "a.dll");
    EXPECT_EQ(parsed.Flags, 0);
    EXPECT_EQ(parsed.Payload, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // The standard CRC-32 check value.
    const std::string check = "123456789";
    EXPECT_EQ(MetadataImage::Crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}

TEST(MetadataTest, DamagedImagesGiveNamedResults) {
    const std::vector<std::uint8_t> good = Image("b.dll");
    // Copies the good image before changing it, so each case carries a single fault and the cases
    // can't affect one another.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        LoadImageResult expected;
    };
    // The payload case leaves the structure intact, so only the checksum can notice it. The others
    // expect a format or version result, which has to win over a checksum mismatch.
    const Case cases[] = {
        {"empty", {}, LoadImageResult::BadImageFormat},
        {"magic", with([](auto& b) { b[0] = 'X'; }), LoadImageResult::BadImageFormat},
        {"version", with([](auto& b) { b[4] = 2; }), LoadImageResult::UnsupportedVersion},
        {"truncated", with([](auto& b) { b.resize(b.size() - 5); }), LoadImageResult::BadImageFormat},
        {"trailing", with([](auto& b) { b.push_back(0); }), LoadImageResult::BadImageFormat},
        {"name too long", with([](auto& b) { b[8] = 0xFF; }), LoadImageResult::BadImageFormat},
        {"payload byte", with([](auto& b) { b[b.size() - 6] ^= 0x10; }), LoadImageResult::ChecksumMismatch},
        {"no name", Image(""), LoadImageResult::BadImageFormat},
    };
    for (const Case& c : cases) {
        MetadataImage parsed;
        EXPECT_EQ(MetadataImage::Parse(c.bytes, parsed), c.expected) << c.what;
        // The loader must pass on the parser's result. Superset agrees with the flag Image sets by
        // default, so a mode mismatch can't mask the expected value.
        EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(c.bytes, SupplementMode::Superset), c.expected) << c.what;
    }
}

TEST(MetadataTest, SupplementChecksModeAndRecordsEachAssemblyOnce) {
    // The image carries the superset flag, so asking for Consistent is a mismatch. This call and
    // the next must not record c.dll, or the valid load after them would return AlreadyLoaded. For
    // the same reason no other test in this process may supplement c.dll or d.dll.
    EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(Image("c.dll"), SupplementMode::Consistent),
              LoadImageResult::ModeMismatch);
    EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(Image("c.dll"), static_cast<SupplementMode>(7)),
              LoadImageResult::InvalidMode);
    EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(Image("c.dll"), SupplementMode::Superset), LoadImageResult::OK);
    // With flags 0 the image fits Consistent, the opposite pairing to c.dll.
    EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(Image("d.dll", 0), SupplementMode::Consistent), LoadImageResult::OK);
    EXPECT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(Image("c.dll"), SupplementMode::Superset),
              LoadImageResult::AlreadyLoaded);
    const auto names = RuntimeApi::SupplementedAssemblies();
    // Only c.dll is counted, so entries for other assemblies don't matter; the refused repeat must
    // not add a second one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "c.dll"), 1);
    EXPECT_EQ(runtime::ToText(LoadImageResult::ChecksumMismatch), "ChecksumMismatch");
    EXPECT_EQ(runtime::ToText(SupplementMode::Superset), "Superset");
}

} // namespace
