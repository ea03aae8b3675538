/*
 * Converts a metadata image to bytes and back. Write appends the fields in order and closes with a
 * checksum over all that precedes it. Parse walks the same order through a Reader that will not
 * pass the end, and fills the image only once the checksum matches. Numbers are put together byte
 * by byte, so the layout does not depend on the machine's byte order.
 */
#include "platform/runtime/MetadataImage.h"

#include <array>
#include <cstring>

namespace runtime {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'D', 'I'};

// Entry i is the result of eight shift steps on byte i, lowest bit first. For 128, seven shifts
// bring the value to 1 and the eighth yields 0xEDB88320.
std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu));
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
        // at_ never exceeds the size, so the subtraction cannot wrap, while at_ + count could. A
        // failed Take moves nothing.
        if (bytes_.size() - at_ < count) return false;
        out = bytes_.subspan(at_, count);
        at_ += count;
        return true;
    }
    bool U16(std::uint16_t& v) {
        std::span<const std::uint8_t> b;
        if (!Take(2, b)) return false;
        v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::span<const std::uint8_t> b;
        if (!Take(4, b)) return false;
        // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would
        // run into the sign bit.
        v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    std::size_t At() const { return at_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::uint32_t MetadataImage::Crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    // The final inversion undoes the all-ones start when there is no input, so empty input gives
    // 0.
    return crc ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> MetadataImage::Write() const {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    Put16(out, Version);
    Put16(out, Flags);
    // The length field has 16 bits, so a name of 70000 bytes is cut to 65535, and the same number
    // governs the bytes copied.
    const std::size_t nameLength = AssemblyName.size() > 0xFFFFu ? 0xFFFFu : AssemblyName.size();
    Put16(out, static_cast<std::uint16_t>(nameLength));
    out.insert(out.end(), AssemblyName.begin(), AssemblyName.begin() + static_cast<std::ptrdiff_t>(nameLength));
    Put32(out, static_cast<std::uint32_t>(Payload.size()));
    out.insert(out.end(), Payload.begin(), Payload.end());
    // The checksum is computed before Put32 appends it, so it does not cover itself.
    Put32(out, Crc32(out));
    return out;
}

LoadImageResult MetadataImage::Parse(std::span<const std::uint8_t> bytes, MetadataImage& image) {
    Reader reader(bytes);
    std::span<const std::uint8_t> magic;
    if (!reader.Take(4, magic) || std::memcmp(magic.data(), kMagic, 4) != 0) return LoadImageResult::BadImageFormat;
    std::uint16_t version = 0;
    if (!reader.U16(version)) return LoadImageResult::BadImageFormat;
    // Tested before the lengths are read, so another version is reported as such even if the rest
    // would not parse.
    if (version != Version) return LoadImageResult::UnsupportedVersion;
    std::uint16_t flags = 0;
    std::uint16_t nameLength = 0;
    std::span<const std::uint8_t> name;
    std::uint32_t payloadLength = 0;
    std::span<const std::uint8_t> payload;
    // The order matters: each length must be read before the Take that uses it. An empty name is
    // refused, an empty payload is not.
    if (!reader.U16(flags) || !reader.U16(nameLength) || nameLength == 0 || !reader.Take(nameLength, name) ||
        !reader.U32(payloadLength) || !reader.Take(payloadLength, payload)) {
        return LoadImageResult::BadImageFormat;
    }
    // Marks the end of the checksummed part. With a one-byte name and no payload that is 15 bytes,
    // and the whole image has 19.
    const std::size_t checked = reader.At();
    std::uint32_t crc = 0;
    if (!reader.U32(crc) || !reader.AtEnd()) return LoadImageResult::BadImageFormat;
    if (crc != Crc32(bytes.first(checked))) return LoadImageResult::ChecksumMismatch;
    image.Flags = flags;
    image.AssemblyName.assign(name.begin(), name.end());
    image.Payload.assign(payload.begin(), payload.end());
    return LoadImageResult::OK;
}

} // namespace runtime
