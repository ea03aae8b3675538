#pragma once
// The metadata image format, little-endian:
//   "VMDI", u16 version (1), u16 flags (bit 0: superset image),
//   u16 name length, the assembly's name (UTF-8),
//   u32 payload length, the payload,
//   u32 CRC-32 (IEEE) of every byte before it.
// Nothing may follow the checksum.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/LoadImageResult.h"

namespace runtime {

struct MetadataImage {
    static constexpr std::uint16_t Version = 1;
    static constexpr std::uint16_t SupersetFlag = 1;

    std::uint16_t Flags = 0;
    std::string AssemblyName;
    std::vector<std::uint8_t> Payload;

    std::vector<std::uint8_t> Write() const;
    // OK and the image, or the first fault found (image then unspecified).
    static LoadImageResult Parse(std::span<const std::uint8_t> bytes, MetadataImage& image);

    static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
};

} // namespace runtime
