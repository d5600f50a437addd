// The committed pictures: exact file layout, and that Qt reads them as drawn.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the committed pictures twice: byte by byte against the layout of their format, and again
// through Qt's decoder. The table kPictures drives both passes, with the kind choosing the layout
// checker and the palette, and kVga is the palette shared by the icon and bitmap checks. A last
// test counts differing or yellow pixels to show that the animation frames really change.
enum class Kind { Ico, Bmp, Gif };

struct Picture {
    const char* path;
    Kind kind;
    int width;
    int height;
};

constexpr Picture kPictures[] = {
    {"programs/screen_demo/screen.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/ball.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon0.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon1.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon2.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon3.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon4.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon5.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon6.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon7.ico", Kind::Ico, 32, 32},
    {"programs/screen_demo/moon8.ico", Kind::Ico, 32, 32},
    {"programs/calculator/calculator.ico", Kind::Ico, 32, 32},
    {"programs/car_drive/car.gif", Kind::Gif, 231, 83},
    {"programs/short_track_car/car.gif", Kind::Gif, 69, 25},
    {"programs/balloon/balloon.gif", Kind::Gif, 166, 160},
    {"programs/butterfly/butterfly0.bmp", Kind::Bmp, 77, 77},
    {"programs/butterfly/butterfly1.bmp", Kind::Bmp, 77, 77},
};

// Order matters, since the files' palettes are compared entry by entry. Alpha is zero here, so it
// has to be added before comparing with decoded pixels.
constexpr std::array<QRgb, 16> kVga{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

std::string fullPath(const char* path) { return std::string(FORMS_SOURCE_DIR) + "/" + path; }

// A file that cannot be opened gives an empty vector, which the layout test reports as missing.
Bytes readBytes(const char* path)
{
    std::ifstream in(fullPath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little-endian: bytes FE 02 give 0xFE + 0x200 = 766. Reading past the end throws through at()
// instead of returning a wrong number.
unsigned u16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | (std::uint32_t{u16(b, at + 2)} << 16); }

QImage load(const char* path)
{
    QImage img;
    img.load(QString::fromStdString(fullPath(path)));
    return img;
}

// BITMAPINFOHEADER for 4 bpp BI_RGB, then the 16-colour palette as B,G,R,0.
void checkInfoAndPalette(const Bytes& b, std::size_t at, int width, int height)
{
    EXPECT_EQ(u32(b, at), 40u);
    EXPECT_EQ(u32(b, at + 4), static_cast<std::uint32_t>(width));
    EXPECT_EQ(u32(b, at + 8), static_cast<std::uint32_t>(height));
    EXPECT_EQ(u16(b, at + 12), 1u);
    EXPECT_EQ(u16(b, at + 14), 4u);
    EXPECT_EQ(u32(b, at + 16), 0u);
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t e = at + 40 + 4 * i;
        EXPECT_EQ(b.at(e), qBlue(kVga[i])) << "palette entry " << i;
        EXPECT_EQ(b.at(e + 1), qGreen(kVga[i])) << "palette entry " << i;
        EXPECT_EQ(b.at(e + 2), qRed(kVga[i])) << "palette entry " << i;
        EXPECT_EQ(b.at(e + 3), 0) << "palette entry " << i;
    }
}

void checkIco(const Bytes& b)
{
    // 22 bytes of directory + 40 of header + 64 of palette + 512 of colour rows + 128 of mask =
    // 766. Asserting it first keeps the plain b[] reads below in range.
    ASSERT_EQ(b.size(), 766u);
    EXPECT_EQ(u16(b, 0), 0u);
    EXPECT_EQ(u16(b, 2), 1u);
    EXPECT_EQ(u16(b, 4), 1u);
    EXPECT_EQ(b[6], 32);
    EXPECT_EQ(b[7], 32);
    EXPECT_EQ(b[8], 16);
    EXPECT_EQ(u16(b, 10), 1u);
    EXPECT_EQ(u16(b, 12), 4u);
    // The image data is everything after the 22-byte directory: 766 - 22 = 744.
    EXPECT_EQ(u32(b, 14), 744u);
    EXPECT_EQ(u32(b, 18), 22u);
    // An icon's header counts the colour rows and the mask rows together, so a 32-pixel icon
    // states a height of 64.
    checkInfoAndPalette(b, 22, 32, 64);
    // XOR rows start at 22 + 40 + 64 and take 512 bytes; the AND mask follows.
    for (std::size_t i = 22 + 104 + 512; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << "AND mask byte at " << i;
}

void checkBmp(const Bytes& b, int width, int height)
{
    ASSERT_EQ(b.size(), 3198u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(b, 2), 3198u);
    EXPECT_EQ(u32(b, 10), 14u + 40 + 64);
    checkInfoAndPalette(b, 14, width, height);
    // 77 pixels at 4 bits need 39 bytes, padded to a multiple of four: 40. 77 such rows make 3080,
    // and 3198 - 118 is the same.
    EXPECT_EQ(b.size() - u32(b, 10), 40u * static_cast<unsigned>(height)); // 40-byte rows
}

// Walks the block structure: one GCE (transparent index 0), exactly one
// full-size interlaced image without a local table, then the trailer.
void checkGif(const Bytes& b, int width, int height)
{
    // 13 bytes of header and 768 of colour table must be there before the unchecked reads below.
    ASSERT_GT(b.size(), 13u + 768u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
    EXPECT_EQ(u16(b, 6), static_cast<unsigned>(width));
    EXPECT_EQ(u16(b, 8), static_cast<unsigned>(height));
    EXPECT_EQ(b[10] & 0x80, 0x80) << "global table flag";
    // A field value of n means 2^(n+1) entries, so 7 gives 256 entries of three bytes.
    EXPECT_EQ(b[10] & 0x07, 7) << "global table of 256 entries";
    EXPECT_EQ(b[13], 0xFF);
    EXPECT_EQ(b[14], 0xFF);
    EXPECT_EQ(b[15], 0xFF);

    std::size_t at = 13 + 768;
    // Each sub-block is a length byte and that many data bytes; a zero length ends the chain. A
    // length of 3 moves on by 4, and at the end the position is just past the zero.
    auto skipSubBlocks = [&] {
        while (b.at(at) != 0)
            at += 1 + b.at(at);
        ++at;
    };
    int images = 0, controls = 0;
    // Without a trailer the walk ends in an exception from at(), not in an endless loop.
    while (b.at(at) != 0x3B) {
        if (b[at] == 0x21) {
            if (b.at(at + 1) == 0xF9) {
                ++controls;
                EXPECT_EQ(b.at(at + 2), 4);
                EXPECT_EQ(b.at(at + 3) & 0x01, 1) << "transparency flag";
                EXPECT_EQ(b.at(at + 6), 0) << "transparent index";
            }
            // Only the introducer and label are stepped over; the control block's size byte, 4,
            // then serves as an ordinary sub-block length.
            at += 2;
            skipSubBlocks();
        } else {
            ASSERT_EQ(b[at], 0x2C) << "unexpected block at " << at;
            ++images;
            EXPECT_EQ(u16(b, at + 1), 0u);
            EXPECT_EQ(u16(b, at + 3), 0u);
            EXPECT_EQ(u16(b, at + 5), static_cast<unsigned>(width));
            EXPECT_EQ(u16(b, at + 7), static_cast<unsigned>(height));
            EXPECT_EQ(b.at(at + 9) & 0x40, 0x40) << "interlace flag";
            EXPECT_EQ(b.at(at + 9) & 0x80, 0) << "local colour table";
            EXPECT_EQ(b.at(at + 10), 8) << "LZW minimum code size";
            // Ten bytes of image descriptor and the code size byte come before the compressed
            // data.
            at += 11;
            skipSubBlocks();
        }
    }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(at + 1, b.size()) << "bytes after the trailer";
}

// Needs at least 781 bytes, as b[] is unchecked. qRgb sets alpha to 255, so the entries compare
// directly with opaque decoded pixels; repeated colours merge.
std::set<QRgb> gifPalette(const Bytes& b)
{
    std::set<QRgb> colours;
    for (std::size_t i = 13; i < 13 + 768; i += 3)
        colours.insert(qRgb(b[i], b[i + 1], b[i + 2]));
    return colours;
}

// Counts pure opaque yellow and averages pixel centres, so a shape symmetric across a 32-pixel
// picture has a mean of 16.0. With no such pixel the mean is 0.
int litPixels(const QImage& img, double* meanX)
{
    int count = 0;
    double sumX = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == qRgb(0xFF, 0xFF, 0x00)) {
                ++count;
                sumX += x + 0.5;
            }
    *meanX = count ? sumX / count : 0;
    return count;
}

} // namespace

TEST(Pictures, FilesHaveTheExactLayout)
{
    for (const Picture& pic : kPictures) {
        SCOPED_TRACE(pic.path);
        const Bytes b = readBytes(pic.path);
        // Ends the whole test at the first missing file, whereas a failed assertion inside a
        // checker leaves only that checker and the loop goes on.
        ASSERT_FALSE(b.empty()) << "missing";
        switch (pic.kind) {
        case Kind::Ico: checkIco(b); break;
        case Kind::Bmp: checkBmp(b, pic.width, pic.height); break;
        case Kind::Gif: checkGif(b, pic.width, pic.height); break;
        }
    }
}

TEST(Pictures, QtDecodesThemAsDrawn)
{
    std::set<QRgb> vga;
    // Decoded pixels carry full alpha, so the palette needs it too for the lookup to match.
    for (QRgb c : kVga)
        vga.insert(c | 0xFF000000u);
    for (const Picture& pic : kPictures) {
        SCOPED_TRACE(pic.path);
        const QImage img = load(pic.path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull()) << "Qt cannot read it";
        ASSERT_EQ(img.width(), pic.width);
        ASSERT_EQ(img.height(), pic.height);

        const std::set<QRgb> palette = pic.kind == Kind::Gif ? gifPalette(readBytes(pic.path)) : vga;
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // Transparency is allowed in the GIFs alone; a transparent icon or bitmap pixel
                // falls through and fails the alpha check.
                if (qAlpha(c) == 0 && pic.kind == Kind::Gif)
                    continue;
                ASSERT_EQ(qAlpha(c), 255) << x << "," << y;
                ASSERT_TRUE(palette.count(c | 0xFF000000u)) << "colour off the palette at " << x << "," << y;
                ++opaque;
            }
        }
        if (pic.kind == Kind::Gif) {
            for (auto [x, y] : {std::pair{0, 0}, {pic.width - 1, 0}, {0, pic.height - 1}, {pic.width - 1, pic.height - 1}})
                EXPECT_EQ(qAlpha(img.pixel(x, y)), 0) << "corner " << x << "," << y;
            // the drawing covers a fair share of the picture, the background the rest
            EXPECT_GT(opaque, pic.width * pic.height / 5);
            // For the 166 x 160 balloon, 26560 pixels, the opaque count must lie between 5312 and
            // 21248.
            EXPECT_LT(opaque, pic.width * pic.height * 4 / 5);
        }
    }
}

TEST(Pictures, AnimationFramesChange)
{
    std::array<int, 9> lit{};
    std::array<double, 9> meanX{};
    for (int i = 0; i <= 8; ++i) {
        const std::string path = "programs/screen_demo/moon" + std::to_string(i) + ".ico";
        lit[static_cast<std::size_t>(i)] = litPixels(load(path.c_str()), &meanX[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(lit[0], 0);
    EXPECT_EQ(lit[8], 0);
    // Works inwards from both ends: i = 1 compares frame 1 with 0 and 7 with 8, and i = 4 checks
    // that frame 4 beats both 3 and 5.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_GT(lit[i], lit[i - 1]) << "waxing at " << i;
        EXPECT_GT(lit[8 - i], lit[9 - i]) << "waning at " << 8 - i;
    }
    // Measured against frame 4, the fullest: if it had 600 lit pixels, a half moon would need
    // between 240 and 360.
    for (int i : {2, 6}) {
        EXPECT_GT(lit[i], lit[4] * 2 / 5) << "half moon " << i;
        EXPECT_LT(lit[i], lit[4] * 3 / 5) << "half moon " << i;
    }
    for (int i : {1, 7})
        EXPECT_LT(lit[i], lit[4] / 4) << "crescent " << i;
    for (int i : {1, 2, 3})
        EXPECT_GT(meanX[i], 16.0) << "waxing moon " << i << " is lit on the right";
    for (int i : {5, 6, 7})
        EXPECT_LT(meanX[i], 16.0) << "waning moon " << i << " is lit on the left";

    const QImage spread = load("programs/butterfly/butterfly0.bmp");
    const QImage raised = load("programs/butterfly/butterfly1.bmp");
    ASSERT_EQ(spread.size(), raised.size());
    int differing = 0;
    for (int y = 0; y < spread.height(); ++y)
        for (int x = 0; x < spread.width(); ++x)
            differing += spread.pixel(x, y) != raised.pixel(x, y);
    // For 77 x 77 pixels the limit is 592. Should both pictures fail to load, their sizes match
    // but 0 > 0 still fails here.
    EXPECT_GT(differing, spread.width() * spread.height() / 10) << "butterfly poses barely differ";
}
