// picgen: draws the programs' pictures and writes them with hand-made
// ICO / BMP / GIF encoders, so the bytes are fully under our control.
// Usage: picgen <repository root>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Multi-byte numbers in all three formats go out low byte first. Each wider helper splits its
// value and calls the narrower one, and put8 masks to 8 bits, so put32 of 0x12345678 appends 78 56
// 34 12.
void put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
void put16(Bytes& b, unsigned v) { put8(b, v); put8(b, v >> 8); }
void put32(Bytes& b, std::uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }

// ---------------------------------------------------------------- 16 colours

enum Vga : int {
    // These values index kVga and are also the 4-bit pixel numbers stored in the ICO and BMP
    // files, so the order here must stay that of the table below.
    Black, DarkRed, DarkGreen, DarkYellow, DarkBlue, DarkMagenta, DarkCyan, LightGrey,
    Grey, Red, Green, Yellow, Blue, Magenta, Cyan, White
};

// The entries carry no alpha. QColor treats them as opaque, but code that writes them straight
// into an image, as drawMoon does, has to add 0xFF000000 itself.
constexpr std::array<QRgb, 16> kVga{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

QColor vga(Vga i) { return QColor(kVga[static_cast<std::size_t>(i)]); }

// Picks the entry with the smallest squared RGB distance, ignoring alpha. An exact palette colour
// has distance 0 and maps to itself. The strict comparison lets the lowest index win a tie:
// 0x404040 is 12288 away from both Black and Grey, and becomes Black.
int nearestVga(QRgb c)
{
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        const QRgb p = kVga[static_cast<std::size_t>(i)];
        const long dr = qRed(c) - qRed(p), dg = qGreen(c) - qGreen(p), db = qBlue(c) - qBlue(p);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// Colour table entries are blue, green, red and a zero byte, the reverse of the order encodeGif
// uses. The 64 bytes written here are the "16 * 4" in the size sums of encodeIco and encodeBmp.
void putVgaPalette(Bytes& b)
{
    for (QRgb c : kVga) {
        put8(b, qBlue(c));
        put8(b, qGreen(c));
        put8(b, qRed(c));
        put8(b, 0);
    }
}

// Rounds a row of 4-bit pixels up to whole 32-bit words. Width 32 needs 128 bits and gives 16
// bytes; width 77 needs 308 bits and gives 40.
int rowBytes4(int width) { return ((width * 4 + 31) / 32) * 4; }

// Bottom-up, high nibble first, rows padded to 4 bytes.
void putPixels4(Bytes& b, const QImage& img)
{
    // Packed pixels take (width + 1) / 2 bytes, so a 77-pixel row has 39 bytes and one byte of
    // padding, while a 32-pixel row has none.
    const int pad = rowBytes4(img.width()) - (img.width() + 1) / 2;
    for (int y = img.height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.width(); x += 2) {
            const int hi = nearestVga(img.pixel(x, y));
            // An odd width leaves the last low nibble without a pixel. It is filled with 0, and
            // the test keeps pixel() from reading past the row.
            const int lo = x + 1 < img.width() ? nearestVga(img.pixel(x + 1, y)) : 0;
            put8(b, static_cast<unsigned>((hi << 4) | lo));
        }
        for (int i = 0; i < pad; ++i)
            put8(b, 0);
    }
}

// Writes exactly 40 bytes, the size stated in its first field. The fixed 4 bits and 16 colours
// mean that putVgaPalette and then putPixels4 must follow directly. The positive height declares
// the bottom-up row order that putPixels4 produces.
void putInfoHeader(Bytes& b, int width, int height, std::uint32_t imageSize, std::uint32_t ppm)
{
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);  // planes
    put16(b, 4);  // bits per pixel
    put32(b, 0);  // BI_RGB
    put32(b, imageSize);
    put32(b, ppm);
    put32(b, ppm);
    put32(b, 16); // colours used
    put32(b, 0);
}

Bytes encodeIco(const QImage& img)
{
    if (img.width() != 32 || img.height() != 32)
        throw std::runtime_error("icons are 32x32");
    // For 32x32 the colour rows take 32 * 16 = 512 bytes and the 1-bit mask rows 32 * 4 = 128.
    // With the header and palette the resource is 40 + 64 + 512 + 128 = 744 bytes.
    const std::uint32_t xorSize = 32 * static_cast<std::uint32_t>(rowBytes4(32));
    const std::uint32_t andSize = 32 * 4;
    const std::uint32_t resSize = 40 + 16 * 4 + xorSize + andSize;

    Bytes b;
    put16(b, 0); // reserved
    put16(b, 1); // icon
    put16(b, 1); // one image
    put8(b, 32);
    put8(b, 32);
    put8(b, 16); // colour count
    put8(b, 0);
    put16(b, 1); // planes
    put16(b, 4); // bit count
    put32(b, resSize);
    // Offset of the image data: the 6-byte file header plus one 16-byte directory entry. A second
    // image would move it and need an entry of its own.
    put32(b, 6 + 16);

    putInfoHeader(b, 32, 64, xorSize + andSize, 0); // height covers XOR + AND
    putVgaPalette(b);
    putPixels4(b, img);
    // Zero bits in the mask keep the colour pixel, so the background of each icon drawing stays
    // visible and is not cut out.
    b.insert(b.end(), andSize, 0); // fully opaque
    return b;
}

Bytes encodeBmp(const QImage& img)
{
    const std::uint32_t imageSize =
        static_cast<std::uint32_t>(rowBytes4(img.width())) * static_cast<std::uint32_t>(img.height());
    // Pixels start at byte 118, after the file header, info header and palette. A 77x77 picture
    // adds 77 rows of 40 bytes, 3080 in all, for a file of 3198 bytes.
    const std::uint32_t offset = 14 + 40 + 16 * 4;

    Bytes b;
    put8(b, 'B');
    put8(b, 'M');
    put32(b, offset + imageSize);
    put32(b, 0);
    put32(b, offset);
    putInfoHeader(b, img.width(), img.height(), imageSize, 2835); // 72 dpi
    putVgaPalette(b);
    putPixels4(b, img);
    return b;
}

// ---------------------------------------------------------------- GIF

class BitWriter {
public:
    // Packs codes lowest bit first: a new code goes above the bits still waiting, and full bytes
    // leave from the bottom. At most 7 bits wait between calls, so a 12-bit code needs 19 bits of
    // the accumulator. The code must fit in width, or its upper bits would mix with the next one.
    void put(unsigned code, int width)
    {
        acc_ |= static_cast<std::uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            put8(out_, acc_);
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    // Flushes the last partial byte with zeros in its unused high bits. The buffer is moved out,
    // so this is the final call on a writer.
    Bytes finish()
    {
        if (bits_ > 0)
            put8(out_, acc_);
        acc_ = 0;
        bits_ = 0;
        return std::move(out_);
    }

private:
    Bytes out_;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
};

// GIF LZW with 8-bit roots. The width grows when the last assigned code no
// longer fits, which keeps the encoder in step with a decoder that lags one
// entry behind.
Bytes lzwEncode(const std::vector<std::uint8_t>& px)
{
    constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258, kMax = 4095;
    // The dictionary is a flat table: next[code * 256 + pixel] holds the code for that string
    // extended by that pixel, or -1 if there is none yet. Codes stop at 4095, so they fit in
    // int16_t. Pixels 5, 5, 5 give 256, 5, 258, 257: the second 5 creates 258 for the pair, and
    // the rest of the input then matches it.
    std::vector<std::int16_t> next(4096 * 256, -1);
    BitWriter w;
    int width = 9;
    unsigned lastAssigned = kEnd;

    auto assign = [&] {
        ++lastAssigned;
        // Code 512 is the first that does not fit in 9 bits, so assigning it makes the following
        // codes 10 bits wide. Growth stops at 12 bits, the GIF limit.
        if (lastAssigned >= (1u << width) && width < 12)
            ++width;
    };

    w.put(kClear, width);
    // No pixels still gives a valid stream of clear and end codes, the bytes 00 03 02. The return
    // also protects the read of px[0] below.
    if (px.empty()) {
        w.put(kEnd, width);
        return w.finish();
    }
    unsigned cur = px[0];
    for (std::size_t i = 1; i < px.size(); ++i) {
        const unsigned k = px[i];
        std::int16_t& slot = next[cur * 256 + k];
        // The string so far plus this pixel is already known, so nothing is written and the match
        // goes on from the longer string's code.
        if (slot >= 0) {
            cur = static_cast<unsigned>(slot);
            continue;
        }
        w.put(cur, width);
        assign();
        slot = static_cast<std::int16_t>(lastAssigned);
        // The table is full. The clear code still goes out at the old width, and only then are the
        // table, width and counter reset, because the decoder changes over after reading it. The
        // next assigned code is 258 again.
        if (lastAssigned == kMax) {
            w.put(kClear, width);
            std::fill(next.begin(), next.end(), std::int16_t{-1});
            width = 9;
            lastAssigned = kFirst - 1;
        }
        // The pixel that broke the match has not been written yet, so it starts the next string,
        // also after a clear.
        cur = k;
    }
    w.put(cur, width);
    assign(); // the decoder adds an entry after this code too, maybe widening
    w.put(kEnd, width);
    return w.finish();
}

// Palette: entry 0 is white (the transparent background), then the drawn
// colours in order of first appearance, then black padding.
Bytes encodeGif(const QImage& img)
{
    // White is seeded first, so each pure white pixel gets index 0 and turns transparent, whether
    // it is background or drawn. A picture that needs opaque white must use a slightly different
    // shade.
    std::vector<QRgb> palette{0xFFFFFF};
    std::vector<std::uint8_t> index(static_cast<std::size_t>(img.width()) * img.height());
    auto indexOf = [&](QRgb c) {
        // pixel() returns an opaque alpha byte, while the palette holds plain RGB. Without the
        // mask white would not match entry 0.
        c &= 0xFFFFFF;
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c)
                return static_cast<std::uint8_t>(i);
        // Indices are single bytes and the table has 256 entries, white included, so a 257th
        // colour stops the encoding instead of wrapping round.
        if (palette.size() == 256)
            throw std::runtime_error("more than 256 colours in a GIF picture");
        palette.push_back(c);
        return static_cast<std::uint8_t>(palette.size() - 1);
    };
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            index[static_cast<std::size_t>(y) * img.width() + x] = indexOf(img.pixel(x, y));

    std::vector<std::uint8_t> interlaced;
    interlaced.reserve(index.size());
    // Start row and step of the four interlace passes. For a height of 25 they give rows 0, 8, 16,
    // 24, then 4, 12, 20, then 2, 6 up to 22, then the odd rows, so each row is stored once. The
    // interlace flag in the image descriptor must agree with this order.
    constexpr std::array<std::pair<int, int>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (auto [start, step] : passes)
        for (int y = start; y < img.height(); y += step)
            interlaced.insert(interlaced.end(), index.begin() + y * img.width(),
                              index.begin() + (y + 1) * img.width());

    Bytes b;
    for (char c : std::string("GIF89a"))
        put8(b, static_cast<unsigned>(c));
    put16(b, static_cast<unsigned>(img.width()));
    put16(b, static_cast<unsigned>(img.height()));
    put8(b, 0xF7); // global table, 8-bit resolution, 256 entries
    put8(b, 0);    // background index
    put8(b, 0);    // aspect
    // The flags above promise 256 entries, so the table is padded to full length even when few
    // colours are used; a shorter one would shift everything after it.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
        put8(b, qRed(c));
        put8(b, qGreen(c));
        put8(b, qBlue(c));
    }

    // Graphic Control Extension: transparent index 0.
    put8(b, 0x21);
    put8(b, 0xF9);
    put8(b, 4);
    put8(b, 0x01);
    put16(b, 0);
    put8(b, 0);
    put8(b, 0);

    put8(b, 0x2C);
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<unsigned>(img.width()));
    put16(b, static_cast<unsigned>(img.height()));
    put8(b, 0x40); // interlaced, no local table

    put8(b, 8); // LZW minimum code size
    const Bytes data = lzwEncode(interlaced);
    // Compressed data is cut into blocks of at most 255 bytes, each led by its length: 600 bytes
    // become 255, 255 and 90. The zero length after the loop ends the sequence.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        put8(b, static_cast<unsigned>(n));
        b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    put8(b, 0);
    put8(b, 0x3B);
    return b;
}

// ---------------------------------------------------------------- drawing

QImage canvas(int w, int h, QColor background)
{
    // RGB32 has no alpha to blend or store. The fill is needed because a new QImage starts with
    // undefined pixels.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    return img;
}

// Crisp 1-pixel outlines; antialiasing stays off so every pixel is a palette colour.
QPen outline(QColor c)
{
    // A cosmetic pen ignores the painter's transform, so lines stay one pixel wide when drawCar
    // shrinks its grid or drawButterfly squeezes a wing.
    QPen pen(c);
    pen.setWidth(0);
    pen.setCosmetic(true);
    return pen;
}

QImage drawScreen()
{
    QImage img = canvas(32, 32, vga(White));
    QPainter p(&img);
    // casing and screen
    p.setPen(outline(vga(Black)));
    p.setBrush(vga(LightGrey));
    // With a one-pixel pen a rectangle covers one pixel more than its width and height, here
    // columns 1 to 30 and rows 2 to 23. The clip set below relies on this: it is exactly the
    // inside of the screen's outline, so the sun and hills cannot paint over the frame.
    p.drawRect(1, 2, 29, 21);
    p.setBrush(vga(Cyan));
    p.drawRect(4, 5, 23, 14);
    // picture on the screen: sun over green hills
    p.setClipRect(5, 6, 22, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(vga(Yellow));
    p.drawEllipse(QRectF(19, 7, 5, 5));
    p.setBrush(vga(Green));
    p.drawEllipse(QRectF(1, 13, 18, 12));
    p.setBrush(vga(DarkGreen));
    p.drawEllipse(QRectF(14, 15, 18, 12));
    // The power light and stand lie outside the screen area and would not appear with the clip
    // still on.
    p.setClipping(false);
    // power light
    p.setBrush(vga(Red));
    p.drawRect(26, 21, 2, 1);
    // stand
    p.setPen(outline(vga(Black)));
    p.setBrush(vga(Grey));
    p.drawRect(13, 24, 5, 2);
    p.setBrush(vga(LightGrey));
    p.drawRect(7, 27, 17, 2);
    return img;
}

QImage drawBall()
{
    QImage img = canvas(32, 32, vga(Black));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(vga(Yellow));
    p.drawEllipse(QRectF(4, 4, 24, 24));
    return img;
}

// Phase 0..8 as a terminator: x/halfWidth > t lit for the waxing half of the
// cycle, x/halfWidth < -t for the waning half; per-pixel so the left/right
// mirror pairs come out exactly symmetric.
QImage drawMoon(int phase)
{
    // Works per pixel from its distance to the centre: beyond outer it stays black, between inner
    // and outer it is the grey rim in every phase, and inside inner it is lit or dark. The phase
    // indexes a table of nine, so it must be 0 to 8.
    QImage img = canvas(32, 32, vga(Black));
    constexpr double c = 16.0, inner = 12.5, outer = 14.5;
    // terminator position as a fraction of the half chord
    constexpr std::array<double, 9> t{2.0, 0.7, 0.0, -0.7, -2.0, -0.7, 0.0, 0.7, 2.0};
    const bool waxing = phase <= 4;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Measuring from pixel centres puts 16 columns on each side, and dx is never 0. That
            // keeps the half moons equal and, together with d <= inner, keeps half at 0.5 or more,
            // so the division below is never by zero.
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > outer)
                continue;
            if (d > inner) {
                // setPixel takes the raw value, so the alpha missing from kVga is added here.
                img.setPixel(x, y, kVga[Grey] | 0xFF000000u);
                continue;
            }
            const double half = std::sqrt(inner * inner - dy * dy);
            const double u = dx / half;
            const double tp = t[static_cast<std::size_t>(phase)];
            const bool lit = waxing ? u > tp : u < -tp;
            img.setPixel(x, y, (lit ? kVga[Yellow] : kVga[Black]) | 0xFF000000u);
        }
    }
    return img;
}

QImage drawCalculator()
{
    QImage img = canvas(32, 32, vga(White));
    QPainter p(&img);
    p.setPen(outline(vga(Black)));
    p.setBrush(vga(Grey));
    p.drawRect(6, 1, 19, 29);
    // display
    p.setBrush(vga(DarkGreen));
    p.drawRect(8, 3, 15, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(vga(Green));
    // "12" in 3x5 digits
    static constexpr std::array<const char*, 5> digits{"010111", "110001", "010111", "010100", "111111"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            if (digits[static_cast<std::size_t>(y)][x] == '1')
                p.drawRect(x < 3 ? 15 + x : 16 + x, 4 + y, 1, 1);
    // keys: 4x4, operators yellow, equals red
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            Vga colour = col == 3 ? Yellow : White;
            if (row == 3 && col == 3)
                colour = Red;
            p.setBrush(vga(colour));
            // Keys are 3 pixels wide on a step of 4, leaving one pixel of casing between them. The
            // last column spans 20 to 22, inside the casing's right edge at 25.
            p.drawRect(8 + col * 4, 12 + row * 4, 3, 3);
        }
    }
    return img;
}

// The car is laid out on a 231x83 grid and scaled for the small one.
QImage drawCar(int w, int h, QColor body)
{
    QImage img = canvas(w, h, Qt::white);
    QPainter p(&img);
    // At 231x83 the scale is 1. At 69x25 it is about 0.299 across and 0.301 down, so all
    // coordinates below are grid units and not pixels.
    p.scale(w / 231.0, h / 83.0);
    const QPen line = outline(Qt::black);

    QPainterPath shell;
    shell.moveTo(8, 62);
    shell.lineTo(5, 44);
    shell.quadTo(6, 35, 22, 34);
    shell.lineTo(60, 32);
    shell.quadTo(74, 11, 92, 9);
    shell.lineTo(134, 9);
    shell.quadTo(150, 11, 168, 31);
    shell.lineTo(210, 35);
    shell.quadTo(226, 38, 227, 50);
    shell.lineTo(226, 62);
    shell.closeSubpath();
    p.setPen(line);
    p.setBrush(body);
    // Painted first, since windows, lights and wheels are laid over the body; the wheels come last
    // and cover its lower edge.
    p.drawPath(shell);

    // windows
    const QColor glass(0x9C, 0xD4, 0xF4);
    p.setBrush(glass);
    p.drawPolygon(QPolygonF{{QPointF(70, 31), QPointF(80, 17), QPointF(94, 14), QPointF(110, 14),
                             QPointF(110, 31)}});
    p.drawPolygon(QPolygonF{{QPointF(116, 14), QPointF(134, 14), QPointF(146, 18), QPointF(158, 31),
                             QPointF(116, 31)}});

    // door seam and handle
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(113, 12), QPointF(113, 58));
    p.drawLine(QPointF(164, 33), QPointF(164, 56));
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRect(QRectF(120, 38, 12, 3));

    // lights and bumpers
    p.setBrush(QColor(0xFF, 0xE0, 0x20));
    p.drawRect(QRectF(217, 40, 9, 6));
    p.setBrush(QColor(0xA0, 0x00, 0x00));
    p.drawRect(QRectF(5, 38, 6, 8));
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawRect(QRectF(214, 56, 15, 7));
    p.drawRect(QRectF(3, 56, 14, 7));

    // wheels
    for (double cx : {52.0, 178.0}) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(cx, 63), 17, 17);
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        // At the small size a hub of radius 8 would be about 2.4 pixels, mostly outline. It is
        // drawn there with radius 6 and no pen, and the pen is then put back for the next wheel's
        // tyre.
        if (w > 100) {
            p.drawEllipse(QPointF(cx, 63), 8, 8);
            p.setBrush(QColor(0x50, 0x50, 0x50));
            p.drawEllipse(QPointF(cx, 63), 3, 3);
        } else { // a hub outline would swallow the small car's hub
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(cx, 63), 6, 6);
            p.setPen(line);
        }
    }
    return img;
}

QImage drawBalloon()
{
    QImage img = canvas(166, 160, Qt::white);
    QPainter p(&img);
    const QColor rim(0x90, 0x00, 0x00);
    // string first, so the knot covers its top
    QPainterPath string;
    string.moveTo(83, 130);
    string.cubicTo(70, 140, 96, 148, 80, 159);
    p.setPen(outline(QColor(0x50, 0x50, 0x50)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(string);

    p.setPen(outline(rim));
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    p.drawPolygon(QPolygonF{{QPointF(83, 122), QPointF(77, 131), QPointF(89, 131)}});
    // Drawn after the knot, whose tip at y 122 lies inside the ellipse's lower end at 124, so the
    // two join without a seam.
    p.drawEllipse(QPointF(83, 64), 56, 60);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x90, 0x90));
    p.drawEllipse(QPointF(60, 38), 11, 17);
    // The brightest highlight is a pale pink. Pure white would get index 0 in encodeGif and become
    // a hole in the balloon.
    p.setBrush(QColor(0xFF, 0xD8, 0xD8));
    p.drawEllipse(QPointF(58, 33), 4, 8);
    return img;
}

// Pose 0: wings spread; pose 1: wings raised, so seen from above they are
// narrower and reach higher.
QImage drawButterfly(int pose)
{
    QImage img = canvas(77, 77, vga(White));
    QPainter p(&img);
    const double cx = 38.5;
    // Horizontal factor for the wings: the tip, 36 units from the centre line, lands 36 pixels out
    // when spread and about 16 when raised. The lift is negative because y grows downwards, and
    // moves the tip from y 8 to 2.
    const double spread = pose == 0 ? 1.0 : 0.45;
    const double lift = pose == 0 ? 0.0 : -6.0;

    for (double side : {1.0, -1.0}) {
        // One wing is described as offsets from the centre line and drawn twice, the second time
        // with a negative scale as its mirror image. Save and restore keep the two transforms from
        // adding up and leave plain pixel coordinates for the body.
        p.save();
        p.translate(cx, 0);
        p.scale(side * spread, 1);
        p.setPen(outline(vga(Black)));

        QPainterPath upper;
        upper.moveTo(1, 30);
        upper.cubicTo(12, 14 + lift, 26, 6 + lift, 36, 8 + lift);
        upper.cubicTo(38, 20, 34, 34, 30, 40);
        upper.cubicTo(18, 42, 8, 42, 1, 41);
        upper.closeSubpath();
        p.setBrush(vga(Yellow));
        p.drawPath(upper);

        QPainterPath lower;
        lower.moveTo(1, 42);
        lower.cubicTo(12, 42, 24, 44, 26, 52);
        lower.cubicTo(28, 62, 20, 70, 12, 68);
        lower.cubicTo(6, 66, 2, 58, 1, 52);
        lower.closeSubpath();
        // Still filled with the yellow set for the upper wing.
        p.drawPath(lower);

        // markings
        p.setBrush(vga(Red));
        // The spot moves by only part of the lift, 4.2 pixels against 6 at the tip, as it sits
        // nearer the wing's root. The lower wing and its spot do not move.
        p.drawEllipse(QPointF(24, 22 + lift * 0.7), 4, 4);
        p.setBrush(vga(Blue));
        p.drawEllipse(QPointF(15, 56), 3, 3);
        p.setBrush(vga(Black));
        p.drawEllipse(QPointF(33, 12 + lift), 2, 2);
        p.restore();
    }

    // body, head, antennae
    p.setPen(outline(vga(Black)));
    p.drawLine(QPointF(37, 21), QPointF(30, 8));
    p.drawLine(QPointF(40, 21), QPointF(47, 8));
    p.setBrush(vga(Black));
    p.drawEllipse(QPointF(30, 8), 1, 1);
    p.drawEllipse(QPointF(47, 8), 1, 1);
    p.setBrush(vga(DarkYellow));
    // The body is centred on 38.5 like the wings and covers the gap left by their inner edges,
    // which start one unit from the centre line.
    p.drawEllipse(QRectF(36, 26, 5, 36));
    p.setBrush(vga(Black));
    p.drawEllipse(QRectF(35.5, 20, 6, 6));
    return img;
}

// ---------------------------------------------------------------- main

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repository root>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        const auto programs = root / "programs";
        // Drawing and encoding finish before writeFile opens its target, so a picture the encoder
        // rejects leaves the existing file as it was. The first exception ends the run with code
        // 1; files already written stay.
        writeFile(programs / "screen_demo/screen.ico", encodeIco(drawScreen()));
        writeFile(programs / "screen_demo/ball.ico", encodeIco(drawBall()));
        for (int i = 0; i <= 8; ++i)
            writeFile(programs / ("screen_demo/moon" + std::to_string(i) + ".ico"), encodeIco(drawMoon(i)));
        writeFile(programs / "calculator/calculator.ico", encodeIco(drawCalculator()));
        writeFile(programs / "car_drive/car.gif", encodeGif(drawCar(231, 83, QColor(0xD0, 0x20, 0x20))));
        writeFile(programs / "short_track_car/car.gif", encodeGif(drawCar(69, 25, QColor(0x20, 0x50, 0xD0))));
        writeFile(programs / "balloon/balloon.gif", encodeGif(drawBalloon()));
        writeFile(programs / "butterfly/butterfly0.bmp", encodeBmp(drawButterfly(0)));
        writeFile(programs / "butterfly/butterfly1.bmp", encodeBmp(drawButterfly(1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
