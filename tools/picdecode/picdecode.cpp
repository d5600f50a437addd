// Build tool: decodes a program's picture once, when the program is built,
// into the plain layout of decoded_picture.h, so that the program at its
// start reads pixels instead of loading an image plugin and decoding.
//
//   picdecode PICTURE OUTPUT
//
// A picture that cannot be read gives an empty OUTPUT and a warning: the
// runtime then reads the picture itself and reports why it cannot.
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

#include "decoded_picture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picdecode PICTURE OUTPUT\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    // The same steps as the runtime's own reading, so the pixels are the same.
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "picdecode: cannot write %s\n", argv[2]);
        return 1;
    }
    bool written = true;
    if (image.isNull()) {
        std::fprintf(stderr, "picdecode: warning: %s cannot be read (%s); it is left to the program to read\n",
                     argv[1], reader.errorString().toLocal8Bit().constData());
    } else {
        const auto h = forms::detail::decoded::HeaderOf(static_cast<std::uint32_t>(image.width()),
                                                        static_cast<std::uint32_t>(image.height()));
        written = std::fwrite(&h, sizeof h, 1, out) == 1;
        const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
        for (int y = 0; written && y < image.height(); ++y)
            written = std::fwrite(image.constScanLine(y), row, 1, out) == 1;
    }
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "picdecode: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
