// Builds a content folder with a signed catalogue.
//
//   content_pack keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE
//       Writes a new Ed25519 key pair (hex), unless both files exist.
//   content_pack pack --key PRIVATE_KEY_FILE --out DIR [--id ID] [--release N]
//                     [--source DIR]... [--entry LABEL ADDRESS FILE]... [--settings FILE]
//       A source folder holds one folder per label; each file below it is an
//       entry whose address is its path below the label folder. DIR receives
//       catalog.json, catalog.sig and data/<sha256>; files of earlier packs
//       that are no longer listed are removed. The catalogue's release is N,
//       which must not be lower than the release already in DIR; without
//       --release it is the release in DIR when nothing changed and the next
//       one otherwise (1 for a new DIR); a catalog.json in DIR that cannot be
//       read needs --release. Launchers refuse a catalogue of a lower release
//       than the one they use. --settings writes the content
//       root (DIR relative to the settings file's folder, so the two can move
//       together) and the public key.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/content/Catalogue.h"
#include "platform/content/Ed25519.h"
#include "platform/content/Sha256.h"
#include "platform/corelib/Trim.h"

namespace fs = std::filesystem;

namespace {

// One file to be packed. Label and Address go into the catalogue; File is only where the bytes are
// read from, apart from naming it in errors.
struct Input {
    std::string Label;
    std::string Address;
    fs::path File;
};

// Binary mode keeps line ends untouched, so the size and hash Pack computes belong to the exact
// bytes on disk. An empty file gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is closed before it is tested, so a failure while flushing the last buffered bytes is
// reported too. A file that could not be opened ends in the same exception.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The two halves only work as a pair. If just one file exists, a new pair is generated and both
// files are written, replacing the one that was there.
int Keygen(const fs::path& privateFile, const fs::path& publicFile) {
    if (fs::exists(privateFile) && fs::exists(publicFile)) return 0;
    const content::Ed25519::KeyPair pair = content::Ed25519::Generate();
    // A bare file name has an empty parent path, so there is no folder to create for it.
    if (privateFile.has_parent_path()) fs::create_directories(privateFile.parent_path());
    if (publicFile.has_parent_path()) fs::create_directories(publicFile.parent_path());
    // The trailing line end is not part of the key; Pack trims it off after reading.
    WriteFile(privateFile, pair.PrivateKey + "\n");
    fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    WriteFile(publicFile, pair.PublicKey + "\n");
    return 0;
}

// Appends to inputs, so several sources add up. For example, source/en/ui/title.txt becomes label
// "en" with address "ui/title.txt". Files lying directly in the source folder have no label and
// are passed over.
void CollectSource(const fs::path& source, std::vector<Input>& inputs) {
    if (!fs::is_directory(source)) throw std::runtime_error("not a folder: " + source.string());
    std::vector<fs::path> labels;
    for (const auto& item : fs::directory_iterator(source)) {
        if (item.is_directory()) labels.push_back(item.path());
    }
    for (const fs::path& labelFolder : labels) {
        for (const auto& item : fs::recursive_directory_iterator(labelFolder)) {
            if (!item.is_regular_file()) continue;
            // generic_string writes "/" between folders on every platform, so an address does not
            // depend on where the pack was built.
            inputs.push_back({labelFolder.filename().string(), fs::relative(item.path(), labelFolder).generic_string(),
                              item.path()});
        }
    }
}

// The release of the catalogue already in the folder (0 when there is none
// or it has none), and its text. One that cannot be read is 0 only when the
// release is given: guessing 1 would leave launchers past it refusing the pack.
std::int64_t PreviousRelease(const fs::path& out, bool releaseGiven, std::string& json) {
    const fs::path file = out / content::Catalogue::FileName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return 0;
    try {
        json = ReadFile(file);
        return content::Catalogue::Parse(json).Release();
    } catch (const std::exception& error) {
        if (releaseGiven) return 0;
        throw std::runtime_error(file.string() + " cannot be read (" + error.what() +
                                 "), so its release is unknown; give the release with --release N");
    }
}

std::int64_t ParseRelease(const std::string& text) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < 1) throw std::runtime_error("--release needs a whole number from 1 on: " + text);
    return value;
}

int Pack(const std::vector<std::string>& args) {
    fs::path keyFile, out, settingsFile;
    std::string id = "main";
    std::int64_t release = 0;
    std::vector<Input> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
            return args[++i];
        };
        if (a == "--key") keyFile = next();
        else if (a == "--out") out = next();
        else if (a == "--id") id = next();
        else if (a == "--release") release = ParseRelease(next());
        else if (a == "--settings") settingsFile = next();
        else if (a == "--source") CollectSource(next(), inputs);
        else if (a == "--entry") {
            Input input;
            input.Label = next();
            input.Address = next();
            input.File = next();
            inputs.push_back(std::move(input));
        } else {
            throw std::runtime_error("unknown argument " + a);
        }
    }
    if (keyFile.empty() || out.empty()) throw std::runtime_error("pack needs --key and --out");
    const std::string privateKey = corelib::Trim(ReadFile(keyFile));

    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.Address < b.Address; });
    std::string previousJson;
    const std::int64_t previous = PreviousRelease(out, release != 0, previousJson);
    if (release != 0 && release < previous) {
        throw std::runtime_error("release " + std::to_string(release) + " is lower than release " +
                                 std::to_string(previous) + " already in " + out.string());
    }
    content::Catalogue catalogue(id, release != 0 ? release : std::max<std::int64_t>(previous, 1));
    fs::create_directories(out / content::Catalogue::DataFolder);
    std::set<std::string> kept;
    for (const Input& input : inputs) {
        const std::string bytes = ReadFile(input.File);
        content::CatalogueEntry entry;
        entry.Address = input.Address;
        entry.Labels = {input.Label};
        entry.Size = static_cast<std::int64_t>(bytes.size());
        entry.Sha256 = content::Sha256::Hex(bytes);
        try {
            catalogue.Add(entry);
        } catch (const std::exception& error) {
            throw std::runtime_error(input.File.string() + ": " + error.what());
        }
        const fs::path target = out / content::Catalogue::DataFolder / entry.Sha256;
        if (!fs::exists(target) || fs::file_size(target) != bytes.size()) WriteFile(target, bytes);
        kept.insert(entry.Sha256);
    }
    for (const auto& item : fs::directory_iterator(out / content::Catalogue::DataFolder)) {
        if (!kept.count(item.path().filename().string())) fs::remove(item.path());
    }
    std::string json = catalogue.Serialize();
    std::int64_t written = catalogue.Release();
    if (release == 0 && previous > 0 && json != previousJson) {
        // Something changed: the next release, so that launchers take it.
        content::Catalogue next(id, ++written);
        for (const content::CatalogueEntry& entry : catalogue.Entries()) next.Add(entry);
        json = next.Serialize();
    }
    WriteFile(out / content::Catalogue::SignatureFileName, content::Ed25519::Sign(privateKey, json) + "\n");
    WriteFile(out / content::Catalogue::FileName, json);
    if (!settingsFile.empty()) {
        const fs::path folder = fs::absolute(settingsFile).parent_path();
        if (!folder.empty()) fs::create_directories(folder);
        std::string root = fs::absolute(out).lexically_normal().lexically_relative(folder.lexically_normal()).generic_string();
        if (root.empty()) root = "file://" + fs::absolute(out).lexically_normal().generic_string();
        WriteFile(settingsFile, "# Written by content_pack: the built content (relative to this file) and its catalogue key.\n"
                                "content_remote_root=" + root + "\ncontent_public_key=" +
                                    content::Ed25519::PublicKeyOf(privateKey) + "\n");
    }
    std::cout << "content_pack: " << catalogue.Entries().size() << " entries, release " << written << ", in "
              << out.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "keygen") return Keygen(args[1], args[2]);
        if (!args.empty() && args[0] == "pack") return Pack(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::exception& error) {
        std::cerr << "content_pack: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: content_pack keygen PRIVATE PUBLIC | content_pack pack --key FILE --out DIR [--id ID] [--release N] "
                 "[--source DIR]... [--entry LABEL ADDRESS FILE]... [--settings FILE]\n";
    return 2;
}
