/*
 * Records the running hashes of simulated scenes as text and later replays a scene to find where
 * it departs from them. Saving goes from RecordRunningHashes through FormatGolden to the scene's
 * file; loading takes that file through ParseGolden, and the resulting vector is what
 * FindFirstMismatch expects. Recording and checking each start a fresh SceneRun and must step and
 * combine hashes in the same order, or every comparison fails. The formatter and the parser are
 * likewise bound to one line layout.
 */
#include "tools/scenes/GoldenHashes.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/corelib/Exceptions.h"
#include "tools/scenes/SceneRun.h"

namespace scenes {

namespace {

// The sizes the hashes were first recorded at; changing one means re-recording.
constexpr SceneOptions kGoldenScenes[] = {
    {SceneKind::Pyramid, 10}, {SceneKind::Pile, 120}, {SceneKind::Bullets, 24},
    {SceneKind::Joints, 12},  {SceneKind::Rope, 10},
};

// Pads with zeros to 16 digits, the only width ParseGolden accepts: 255 becomes 00000000000000ff.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
    throw corelib::ArgumentException(source + " line " + std::to_string(line) + ": " + what, "text");
}

// Upper case is refused, so a hash has a single spelling, the one Hex writes. Empty text passes,
// which is why the caller checks the length as well.
bool IsLowerHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const SceneOptions> GoldenScenes() { return kGoldenScenes; }

// Element 0 belongs to step 1. steps must not be negative: the cast would turn it into a huge size
// and reserve would throw.
std::vector<std::uint64_t> RecordRunningHashes(const SceneOptions& options, int steps) {
    SceneRun run(options);
    std::vector<std::uint64_t> hashes;
    hashes.reserve(static_cast<std::size_t>(steps));
    std::uint64_t running = 0;
    for (int step = 1; step <= steps; ++step) {
        run.Step();
        // Each value folds in the one before, so the hash at step 3 depends on the states after
        // steps 1, 2 and 3. FindFirstMismatch repeats this line; change both together and record
        // again.
        running = CombineHash(running, run.StateHash());
        hashes.push_back(running);
    }
    return hashes;
}

// Hashes 1 and 255 give the lines "1 0000000000000001" and "2 00000000000000ff" below the comment
// line.
std::string FormatGolden(const SceneOptions& options, std::span<const std::uint64_t> hashes) {
    std::string text = std::string("# ") + SceneName(options.Kind) + ", size " + std::to_string(options.Size) +
                       ": running hash after each step. Re-record with scripts/record-golden.\n";
    int step = 0;
    for (const std::uint64_t hash : hashes) text += std::to_string(++step) + " " + Hex(hash) + "\n";
    return text;
}

std::vector<std::uint64_t> ParseGolden(std::string_view text, int steps, const std::string& source) {
    std::vector<std::uint64_t> hashes;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Requiring the final line end catches a file cut off in its last line. That line has not
        // been counted yet, hence the + 1.
        if (end == std::string_view::npos) Fail(source, lineNumber + 1, "does not end with a new line");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        // Only comment lines are skipped. An empty line goes on and fails as a malformed step.
        if (!line.empty() && line.front() == '#') continue;

        const std::size_t space = line.find(' ');
        const std::string_view stepText = line.substr(0, space);
        const std::string_view hashText = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        int step = 0;
        const auto parsed = std::from_chars(stepText.data(), stepText.data() + stepText.size(), step);
        // from_chars stops at the first character that is not part of the number, so the end
        // pointer is compared too; otherwise "12x" would pass as 12.
        if (stepText.empty() || parsed.ec != std::errc{} || parsed.ptr != stepText.data() + stepText.size()) {
            Fail(source, lineNumber, "expected \"<step> <hash>\"");
        }
        // After two hashes only step 3 may follow, so gaps, repeats and swapped lines are all
        // rejected.
        const int expected = static_cast<int>(hashes.size()) + 1;
        if (step != expected) Fail(source, lineNumber, "step " + std::to_string(step) + " where step " + std::to_string(expected) + " belongs");
        if (expected > steps) Fail(source, lineNumber, "more than " + std::to_string(steps) + " steps");
        // A carriage return before the line end counts as a 17th character, so files with Windows
        // line ends fail here.
        if (hashText.size() != 16 || !IsLowerHex(hashText)) Fail(source, lineNumber, "the hash is not 16 lower-case hex digits");
        std::uint64_t hash = 0;
        // The result needs no check: 16 hex digits fill a 64-bit value exactly and cannot
        // overflow.
        std::from_chars(hashText.data(), hashText.data() + hashText.size(), hash, 16);
        hashes.push_back(hash);
    }
    // Extra steps were refused in the loop, so this only catches a file that ends early.
    if (static_cast<int>(hashes.size()) != steps) {
        throw corelib::ArgumentException(
            source + ": ends after step " + std::to_string(hashes.size()) + " of " + std::to_string(steps), "text");
    }
    return hashes;
}

// The length of golden decides how many steps are run; an empty span runs none and reports no
// mismatch. Stopping at the first difference matters because the running hash carries it into the
// later steps.
std::optional<GoldenMismatch> FindFirstMismatch(const SceneOptions& options, std::span<const std::uint64_t> golden) {
    SceneRun run(options);
    std::uint64_t running = 0;
    int step = 0;
    for (const std::uint64_t expected : golden) {
        ++step;
        run.Step();
        running = CombineHash(running, run.StateHash());
        if (running != expected) return GoldenMismatch{step, expected, running};
    }
    return std::nullopt;
}

std::string GoldenPath(const std::string& dir, SceneKind kind) { return dir + "/" + SceneName(kind) + ".txt"; }

std::vector<std::uint64_t> LoadGolden(const std::string& dir, const SceneOptions& options) {
    const std::string path = GoldenPath(dir, options.Kind);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw corelib::InvalidOperationException("cannot read the golden hashes " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // The path doubles as the source name, so a parse error names the file.
    return ParseGolden(text.str(), GoldenSteps, path);
}

void SaveGolden(const std::string& dir, const SceneOptions& options) {
    const std::string path = GoldenPath(dir, options.Kind);
    // The text is complete before the file is opened and truncated, so an exception while
    // simulating leaves the previous recording intact.
    const std::string text = FormatGolden(options, RecordRunningHashes(options, GoldenSteps));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first brings out write errors that only show when the buffer is flushed.
    out.close();
    if (!out) throw corelib::InvalidOperationException("cannot write the golden hashes " + path);
}

// An unset variable and an empty one are treated alike.
std::string StageName() {
    const char* stage = std::getenv("VIREO_STAGE");
    return stage != nullptr && *stage != '\0' ? stage : "unnamed";
}

std::string DescribeMismatch(const std::string& stage, const SceneOptions& options, const GoldenMismatch& mismatch) {
    return "stage " + stage + ": scene " + SceneName(options.Kind) + " differs from its golden hashes first at step " +
           std::to_string(mismatch.Step) + " (golden " + Hex(mismatch.Expected) + ", this build " +
           Hex(mismatch.Actual) + ")";
}

} // namespace scenes
