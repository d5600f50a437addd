// The layout of a picture decoded at build time: a 16-byte header, then the
// pixels as 32-bit ARGB words (0xAARRGGBB, the machine's byte order), row by
// row with no padding. Written by tools/picdecode, read by LoadPicture.
#pragma once
#include <cstdint>
#include <cstring>

namespace forms::detail::decoded {

constexpr char kMagic[8] = {'F', 'P', 'I', 'X', 'A', 'R', 'G', 'B'};

struct Header {
    char magic[8];
    std::uint32_t width;
    std::uint32_t height;
};
static_assert(sizeof(Header) == 16);

inline Header HeaderOf(std::uint32_t width, std::uint32_t height) {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof h.magic);
    h.width = width;
    h.height = height;
    return h;
}

// The header of `size` bytes at `data` when they hold a whole decoded picture.
inline bool Read(const unsigned char* data, std::size_t size, Header& h) {
    if (!data || size < sizeof(Header)) return false;
    std::memcpy(&h, data, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.width == 0 || h.height == 0) return false;
    return size - sizeof(Header) == std::uint64_t{h.width} * h.height * 4;
}

}  // namespace forms::detail::decoded
