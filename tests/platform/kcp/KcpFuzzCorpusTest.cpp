// Runs the fuzz target over its checked-in corpus, and over seeded mutations
// of it, in every build (the sanitizer build included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/platform/kcp/SimLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Directory order is unspecified, so an index into the result may name a different entry on
// another machine, even with the same seed.
std::vector<std::vector<std::uint8_t>> LoadCorpus() {
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(KCP_FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

TEST(KcpFuzzCorpusTest, EveryCorpusEntryRuns) {
    const auto corpus = LoadCorpus();
    // Without this minimum, an empty directory would let the loop below pass without running
    // anything.
    ASSERT_GE(corpus.size(), 8u);
    for (const auto& input : corpus) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
}

TEST(KcpFuzzCorpusTest, SeededMutationsRun) {
    const auto corpus = LoadCorpus();
    kcptest::Rng rng(2024);
    for (int i = 0; i < 3000; ++i) {
        // Takes a copy, so edits do not build up in the corpus from one round to the next.
        std::vector<std::uint8_t> input = corpus[rng.Below(static_cast<std::uint32_t>(corpus.size()))];
        const std::uint32_t edits = 1 + rng.Below(8);
        // Erasing can use up a short input, and an empty one has no position left to pick, so
        // editing stops early.
        for (std::uint32_t e = 0; e < edits && !input.empty(); ++e) {
            const std::size_t at = rng.Below(static_cast<std::uint32_t>(input.size()));
            switch (rng.Below(3)) {
            case 0: input[at] = static_cast<std::uint8_t>(rng.Next()); break;
            // Inserts before an existing byte, so the input never grows past its last byte.
            case 1: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng.Next())); break;
            default: input.erase(input.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
        }
        ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
}

} // namespace
