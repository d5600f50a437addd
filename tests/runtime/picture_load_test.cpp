// Pictures decoded when a program is built: the same pixels as the toolkit
// reading the pictures themselves, and the same errors when that fails.
#include <QImageReader>
#include <QResource>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoded_picture.h"
#include "toolkit.h"

namespace {

using forms::detail::ImageOf;
using forms::detail::LoadPicture;

// Compares LoadPicture with a direct QImageReader read of the same resource, which serves as the
// reference. The parameterised tests need each picture twice in the resources, as itself under
// :/pictures and decoded under :/decoded, and check pixels and independence of copies. The
// remaining tests cover a picture that cannot be decoded and the size and magic checks of Read on
// hand-built bytes.
QImage ReadByToolkit(const std::string& name) {
    QImageReader reader(QString::fromStdString(":/pictures/" + name));
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

class PictureLoad : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureLoad, ADecodedPictureHasThePixelsOfThePictureItself) {
    const std::string name = GetParam();
    const QResource decoded(QString::fromStdString(":/decoded/" + name));
    ASSERT_TRUE(decoded.isValid()) << "the build holds no decoded copy";
    EXPECT_EQ(decoded.compressionAlgorithm(), QResource::NoCompression);
    const QImage expected = ReadByToolkit(name);
    // Two null images compare equal, so a failed reference read must stop the test before the
    // comparison.
    ASSERT_FALSE(expected.isNull());
    const forms::Picture picture = LoadPicture(name);
    EXPECT_EQ(ImageOf(picture).format(), QImage::Format_ARGB32);
    EXPECT_EQ(ImageOf(picture), expected);
}

TEST_P(PictureLoad, ChangingALoadedPictureLeavesTheProgramsCopyAsItWas) {
    const std::string name = GetParam();
    const forms::Picture first = LoadPicture(name);
    QImage changed = ImageOf(first);
    // QImage shares pixels between copies until one is written to, so this fill must detach first.
    // Both a fresh load and the earlier picture are then checked for the old pixels.
    changed.fill(0x12345678);
    const forms::Picture again = LoadPicture(name);
    EXPECT_EQ(ImageOf(again), ReadByToolkit(name));
    EXPECT_EQ(ImageOf(first), ReadByToolkit(name));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureLoad,
                         ::testing::Values("balloon/balloon.gif", "butterfly/butterfly0.bmp", "screen_demo/ball.ico"));

TEST(PictureLoadErrors, APictureTheBuildCouldNotDecodeFailsWithTheToolkitsReasonInChinese) {
    const QResource decoded(":/decoded/broken.gif");
    ASSERT_TRUE(decoded.isValid());
    // An undecodable picture still has its decoded entry, but with no bytes in it.
    EXPECT_EQ(decoded.size(), 0);
    QImageReader reader(":/pictures/broken.gif");
    ASSERT_TRUE(reader.read().isNull());
    // The message expected below names damaged data, so the reader must fail for exactly that
    // reason.
    ASSERT_EQ(reader.error(), QImageReader::InvalidDataError) << reader.errorString().toStdString();
    try {
        LoadPicture("broken.gif");
        ADD_FAILURE() << "the picture loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "图片“broken.gif”读不出来：图片里的数据坏了");
    }
}

TEST(PictureLoadErrors, DecodedDataThatIsNotAWholePictureIsRefused) {
    using namespace forms::detail::decoded;
    // Builds a header followed by zeroed pixel bytes. The pixel size is passed separately so that
    // it can disagree with width and height.
    auto make = [](const char* magic, std::uint32_t w, std::uint32_t h, std::size_t pixelBytes) {
        std::vector<unsigned char> bytes(sizeof(Header) + pixelBytes, 0);
        Header head{};
        std::memcpy(head.magic, magic, sizeof head.magic);
        head.width = w;
        head.height = h;
        std::memcpy(bytes.data(), &head, sizeof head);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool whole;
    };
    // A whole picture has four bytes a pixel: 2 x 3 x 4 = 24. In the overflow case 0x10000 x
    // 0x10000 is 2^32, which wraps to 0 in 32 bits and would then match the empty pixel data.
    const std::vector<Case> cases = {
        {"2 x 3 pixels", make(kMagic, 2, 3, 24), true},
        {"a pixel short", make(kMagic, 2, 3, 20), false},
        {"a pixel over", make(kMagic, 2, 3, 28), false},
        {"another magic", make("FPIXRGBA", 2, 3, 24), false},
        {"no width", make(kMagic, 0, 3, 0), false},
        {"no height", make(kMagic, 2, 0, 0), false},
        {"sizes whose product overflows 32 bits", make(kMagic, 0x10000, 0x10000, 0), false},
        {"a header cut short", [&] {
             auto b = make(kMagic, 1, 1, 4);
             b.resize(10);
             return b;
         }(),
         false},
    };
    for (const Case& c : cases) {
        Header h{};
        EXPECT_EQ(Read(c.bytes.data(), c.bytes.size(), h), c.whole) << c.what;
    }
    Header h{};
    EXPECT_FALSE(Read(nullptr, 0, h)) << "no data";
}

}  // namespace
