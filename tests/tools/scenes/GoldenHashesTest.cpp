/*
 * Checks the text format of golden hashes, the search for the first differing step, and saving and
 * loading through a directory. Hashes are held in a vector whose index 0 is step 1, while the text
 * and the mismatch reports count from 1. Recording the same small scene again must give the same
 * hashes, since the tests compare separate runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/corelib/Exceptions.h"
#include "tools/scenes/GoldenHashes.h"

using scenes::SceneKind;
using scenes::SceneOptions;

namespace {

const SceneOptions SmallPyramid{SceneKind::Pyramid, 3};

} // namespace

TEST(GoldenHashes, FormattedHashesParseBackUnchanged) {
    // Zero and the third value need leading zeros to fill 16 digits, and the second uses all 64
    // bits.
    const std::vector<std::uint64_t> hashes = {0, 0xffffffffffffffffull, 0x0123456789abcdefull};
    const std::string text = scenes::FormatGolden(SmallPyramid, hashes);
    EXPECT_EQ(text.substr(0, 2), "# ");
    EXPECT_NE(text.find("\n1 0000000000000000\n2 ffffffffffffffff\n3 0123456789abcdef\n"), std::string::npos);
    EXPECT_EQ(scenes::ParseGolden(text, 3, "f"), hashes);
}

TEST(GoldenHashes, MalformedTextIsRefusedNamingTheLine) {
    const std::string h = "00000000000000aa";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "f: ends after step 0 of 2"},
        {"1 " + h + "\n# c\n", "f: ends after step 1 of 2"},
        {"# c\n1 " + h + "\n3 " + h + "\n", "f line 3: step 3 where step 2 belongs"},
        {"1 " + h + "\n1 " + h + "\n", "f line 2: step 1 where step 2 belongs"},
        {"1 " + h + "\n2 " + h + "\n3 " + h + "\n", "f line 3: more than 2 steps"},
        {"1 " + h + "\n2 " + h, "f line 2: does not end with a new line"},
        {"1 00000000000000AA\n", "f line 1: the hash is not 16 lower-case hex digits"},
        {"1 0aa\n", "f line 1: the hash is not 16 lower-case hex digits"},
        {"1 " + h + " \n", "f line 1: the hash is not 16 lower-case hex digits"},
        {"1\n", "f line 1: the hash is not 16 lower-case hex digits"},
        {"one " + h + "\n", "f line 1: expected \"<step> <hash>\""},
        {"\n", "f line 1: expected \"<step> <hash>\""},
    };
    for (const auto& c : cases) {
        try {
            scenes::ParseGolden(c.text, 2, "f");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const corelib::ArgumentException& error) {
            // The whole message is compared, so changing its wording in the parser means changing
            // this table.
            EXPECT_EQ(error.Message(), c.message) << c.text;
        }
    }
}

TEST(GoldenHashes, CheckStopsAtTheFirstStepThatDiffers) {
    const std::vector<std::uint64_t> recorded = scenes::RecordRunningHashes(SmallPyramid, 20);
    EXPECT_FALSE(scenes::FindFirstMismatch(SmallPyramid, recorded));

    const struct {
        std::vector<int> changed;
        int first;
    } cases[] = {{{1}, 1}, {{7, 12}, 7}, {{20}, 20}};
    // Steps 1 and 20 cover both ends of the recording; with 7 and 12 changed, only 7 may be
    // reported.
    for (const auto& c : cases) {
        std::vector<std::uint64_t> golden = recorded;
        // Flips the lowest bit of the hash; step 7 is at index 6.
        for (const int step : c.changed) golden[static_cast<std::size_t>(step - 1)] ^= 1;
        const auto mismatch = scenes::FindFirstMismatch(SmallPyramid, golden);
        ASSERT_TRUE(mismatch) << c.first;
        EXPECT_EQ(mismatch->Step, c.first);
        // Expected comes from the altered golden list and Actual from the fresh run, so swapping
        // the two would fail here.
        EXPECT_EQ(mismatch->Expected, golden[static_cast<std::size_t>(c.first - 1)]);
        EXPECT_EQ(mismatch->Actual, recorded[static_cast<std::size_t>(c.first - 1)]);
    }
    // 0xab must be padded to 16 digits, as in the files.
    EXPECT_EQ(scenes::DescribeMismatch("clang-arm64", {SceneKind::Joints, 12}, {37, 0xab, 0x1234567890abcdefull}),
              "stage clang-arm64: scene joints differs from its golden hashes first at step 37 "
              "(golden 00000000000000ab, this build 1234567890abcdef)");
}

TEST(GoldenHashes, SavedFileLoadsAsTheRecordedHashes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "golden-XXXXXX").string();
    // mkdtemp creates the directory and replaces the X's in the string itself, so the path may be
    // taken from it only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    scenes::SaveGolden(dir.string(), SmallPyramid);
    EXPECT_TRUE(std::filesystem::exists(dir / "pyramid.txt"));
    // SaveGolden takes no step count and records GoldenSteps steps, so the comparison run needs
    // the same length.
    EXPECT_EQ(scenes::LoadGolden(dir.string(), SmallPyramid),
              scenes::RecordRunningHashes(SmallPyramid, scenes::GoldenSteps));
    // Only the pyramid was saved in this new directory, so the rope scene has no file to load.
    EXPECT_THROW(scenes::LoadGolden(dir.string(), {SceneKind::Rope, 10}), corelib::InvalidOperationException);
    std::filesystem::remove_all(dir);
}
