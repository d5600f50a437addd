#include "canvas.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace forms::detail {

// Where a figure is painted: an image, through the painter kept open on it
// or, with none kept, a painter for the figure alone.
struct Target {
    QImage& image;
    KeptPainter* kept = nullptr;

    template <class Paint>
    void paint(Paint&& paint) const {
        if (kept) return paint(kept->open(image));
        QPainter p(&image);
        paint(p);
    }
};

QColor ToQColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

Color FromQColor(QColor c) { return Color(c.red() | (c.green() << 8) | (c.blue() << 16)); }

namespace {

// Far outside any surface, yet safe to convert to int.
constexpr double kFar = 1e6;

QRgb ToRgb(Color c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

double Clamp(double v) { return std::clamp(v, -kFar, kFar); }

// The pixel that contains a position (pixels are the unit squares right-below
// their integer corner); the epsilon keeps 10 from becoming 9.9999 → 9.
int PixelOf(double v) { return int(std::floor(Clamp(v) + 1e-9)); }

// The pixel edge nearest to a position: boxes end there, so neighbours tile.
int EdgeOf(double v) { return int(std::floor(Clamp(v) + 0.5)); }

// The pixels from corner a to corner b, both included, whichever way round
// they are given (QRect::normalized would leave out the far row and column).
QRect Spanning(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool Finite(std::initializer_list<double> vs) {
    return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

// One of the sixteen raster operations on the colour bits; alpha forced opaque.
// A template, so each mode gets a loop of its own without a switch a pixel.
template <int M>
inline std::uint32_t Rop(std::uint32_t p, std::uint32_t d) {
    std::uint32_t r;
    if constexpr (M == 1) r = 0;
    else if constexpr (M == 2) r = ~(p | d);
    else if constexpr (M == 3) r = ~p & d;
    else if constexpr (M == 4) r = ~p;
    else if constexpr (M == 5) r = p & ~d;
    else if constexpr (M == 6) r = ~d;
    else if constexpr (M == 7) r = p ^ d;
    else if constexpr (M == 8) r = ~(p & d);
    else if constexpr (M == 9) r = p & d;
    else if constexpr (M == 10) r = ~(p ^ d);
    else if constexpr (M == 11) r = d;
    else if constexpr (M == 12) r = ~p | d;
    else if constexpr (M == 14) r = p | ~d;
    else if constexpr (M == 15) r = p | d;
    else if constexpr (M == 16) r = ~0u;
    else r = p;
    return r | 0xFF000000u;
}

template <int M>
using ModeTag = std::integral_constant<int, M>;

// Calls f(ModeTag<mode>{}); modes outside 1..16 copy.
template <class F>
decltype(auto) WithMode(int mode, F&& f) {
    switch (mode) {
        case 1: return f(ModeTag<1>{});
        case 2: return f(ModeTag<2>{});
        case 3: return f(ModeTag<3>{});
        case 4: return f(ModeTag<4>{});
        case 5: return f(ModeTag<5>{});
        case 6: return f(ModeTag<6>{});
        case 7: return f(ModeTag<7>{});
        case 8: return f(ModeTag<8>{});
        case 9: return f(ModeTag<9>{});
        case 10: return f(ModeTag<10>{});
        case 11: return f(ModeTag<11>{});
        case 12: return f(ModeTag<12>{});
        case 14: return f(ModeTag<14>{});
        case 15: return f(ModeTag<15>{});
        case 16: return f(ModeTag<16>{});
        default: return f(ModeTag<13>{});
    }
}

// Modes whose result does not depend on the surface: a row is one fill.
template <int M>
constexpr bool kIgnoresSurface = M == 1 || M == 4 || M == 13 || M == 16;

template <int M>
void RopSpan(QRgb* line, int count, QRgb pen) {
    if constexpr (kIgnoresSurface<M>) {
        std::fill_n(line, count, Rop<M>(pen, 0));
    } else {
        for (int x = 0; x < count; ++x) line[x] = Rop<M>(pen, line[x]);
    }
}

// Applies the pen colour under the mode to every pixel of r (already clipped).
void RopRect(QImage& target, QRect r, QRgb pen, int mode) {
    WithMode(mode, [&](auto m) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            RopSpan<m()>(reinterpret_cast<QRgb*>(target.scanLine(y)) + r.left(), r.width(), pen);
    });
}

// Painter output (pictures, text) must not leave alpha below 0xFF behind.
void MakeOpaque(QImage& target, QRect r) {
    r &= target.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Read first: the painter mostly leaves the row opaque, and a row
        // only read stays clean in the cache.
        const QRgb* row = reinterpret_cast<const QRgb*>(target.constScanLine(y)) + r.left();
        QRgb all = 0xFF000000u;
        for (int x = 0, n = r.width(); x < n; ++x) all &= row[x];
        if ((all & 0xFF000000u) == 0xFF000000u) continue;
        QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(y)) + r.left();
        for (int x = 0, n = r.width(); x < n; ++x) line[x] |= 0xFF000000u;
    }
}

QRect FillRectOp(const Target& target, QRect r, Color c, int mode) {
    r &= target.image.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    const QRgb pen = ToRgb(c);
    // A large box that ignores the surface is the toolkit's own wide fill.
    constexpr int kLarge = 512;
    const bool ignoresSurface = WithMode(mode, [](auto m) { return kIgnoresSurface<m()>; });
    if (r.width() * r.height() >= kLarge && ignoresSurface) {
        const QRgb value = WithMode(mode, [&](auto m) { return Rop<m()>(pen, 0); });
        target.paint([&](QPainter& p) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(r, QColor::fromRgb(value));
        });
        return r;
    }
    RopRect(target.image, r, pen, mode);
    return r;
}

// Modes where applying the pen twice gives what applying it once does: the
// toolkit may paint these straight onto the surface, joints hit twice or not.
bool Idempotent(int mode) {
    switch (mode) {
        case 1: case 3: case 4: case 9: case 12: case 13: case 15: case 16: return true;
        default: return false;
    }
}

QPainter::CompositionMode CompositionOf(int mode) {
    switch (mode) {
        case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
        case 5: return QPainter::RasterOp_SourceAndNotDestination;
        case 6: return QPainter::RasterOp_NotDestination;
        case 7: return QPainter::RasterOp_SourceXorDestination;
        case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
        case 10: return QPainter::RasterOp_NotSourceXorDestination;
        case 14: return QPainter::RasterOp_SourceOrNotDestination;
        case 1: return QPainter::RasterOp_ClearDestination;
        case 3: return QPainter::RasterOp_NotSourceAndDestination;
        case 4: return QPainter::RasterOp_NotSource;
        case 9: return QPainter::RasterOp_SourceAndDestination;
        case 12: return QPainter::RasterOp_NotSourceOrDestination;
        case 15: return QPainter::RasterOp_SourceOrDestination;
        case 16: return QPainter::RasterOp_SetDestination;
        default: return QPainter::CompositionMode_Source;
    }
}

// A coverage mask the size of the surface, kept between figures (and with
// it the painter's set-up); all clear except while a figure is being drawn.
// 32 bits a pixel: the painter's fastest format to draw wide pens, fills
// and long dashed lines into.
QImage& MaskFor(QSize size) {
    static QImage mask;
    if (mask.size() != size) {
        mask = QImage(size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(0);
    }
    return mask;
}

// A one-pixel curve's coverage mask: a byte a pixel, which the painter draws
// such curves into about as fast. It is the surface's size, so the painter
// clips a curve at the same edges as on the surface (a clip rectangle, or a
// device of another size, may restart a dash pattern elsewhere); all clear
// except while a figure is being drawn. Each row is padded past the image's
// width so the curve's few pixels can be found a whole chunk at a time
// anywhere in the row. A painter stays open on it: one per figure costs
// about as much as the reading back. Masks of a few sizes are kept, for
// programs that draw into several surfaces in turn.
constexpr int kChunk = 32;

struct ByteMask {
    QSize size;
    qsizetype stride = 0;
    std::vector<uchar> bytes;
    QImage image;
    QPainter painter;
};

ByteMask& ByteMaskFor(QSize size) {
    constexpr size_t kKept = 4;
    // Never freed: a painter must not outlive the toolkit at exit.
    static auto& masks = *new std::vector<std::unique_ptr<ByteMask>>;
    for (size_t i = 0; i < masks.size(); ++i) {
        if (masks[i]->size != size) continue;
        if (i != 0) std::rotate(masks.begin(), masks.begin() + i, masks.begin() + i + 1);
        return *masks.front();
    }
    if (masks.size() == kKept) masks.pop_back();
    auto mask = std::make_unique<ByteMask>();
    mask->size = size;
    mask->stride = (size.width() + 2 * kChunk - 1) / kChunk * kChunk;
    mask->bytes.assign(size_t(mask->stride) * size_t(size.height()), 0);
    mask->image = QImage(mask->bytes.data(), size.width(), size.height(), mask->stride,
                         QImage::Format_Alpha8);
    mask->painter.begin(&mask->image);
    mask->painter.setRenderHint(QPainter::Antialiasing, false);
    masks.insert(masks.begin(), std::move(mask));
    return *masks.front();
}

// Where in a row a figure may lie: columns [from, to), apart from those in
// [holeFrom, holeTo) (a ring's inside). Generous: a margin on every side.
struct Reach {
    int from, to;
    int holeFrom = 0, holeTo = 0;
};
using ReachOf = Reach (*)(const void* figure, int row);

// The pen under the mode where the mask is covered, for [from, to) of a row;
// the mask is cleared there for the next figure.
// 32 bits a pixel: no branch on the mask, so the compiler may run it several
// pixels at a time.
template <int M>
void ApplyMaskSpan(QRgb* line, QRgb* m, int from, int to, QRgb pen) {
    for (int x = from; x < to; ++x) {
        const QRgb keep = m[x] ? ~0u : 0u;
        line[x] = (Rop<M>(pen, line[x]) & keep) | (line[x] & ~keep);
        m[x] = 0;
    }
}

// A byte a pixel: for the chunks that hold [from, to). The mask is clear
// outside the figure and its rows are padded, so whole chunks may be read;
// only the covered pixels of the surface are touched.
template <int M>
void ApplyMaskSpan(QRgb* line, uchar* m, int from, int to, QRgb pen) {
#if defined(__SSE2__)
    // A chunk is two vectors, and comparing them with zero gives a bit a
    // pixel: most chunks of a ring's bounds are clear, found so in a few
    // instructions.
    static_assert(kChunk == 32);
    const __m128i zero = _mm_setzero_si128();
    for (int x = from / kChunk * kChunk; x < to; x += kChunk) {
        auto* half = reinterpret_cast<__m128i*>(m + x);
        const unsigned clear = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(half), zero))) |
                               unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(half + 1), zero))) << 16;
        if (clear == 0xFFFFFFFFu) continue;
        QRgb* px = line + x;
        for (unsigned covered = ~clear; covered; covered &= covered - 1) {
            const int i = __builtin_ctz(covered);
            px[i] = Rop<M>(pen, px[i]);
        }
        _mm_storeu_si128(half, zero);
        _mm_storeu_si128(half + 1, zero);
    }
#else
    constexpr int kWords = kChunk / 8;
    for (int x = from / kChunk * kChunk; x < to; x += kChunk) {
        std::uint64_t words[kWords], any = 0;
        std::memcpy(words, m + x, sizeof words);
        for (const std::uint64_t w : words) any |= w;
        if (any == 0) continue;
        for (int w = 0; w < kWords; ++w) {
            // One bit a covered byte, at the byte's lowest bit.
            std::uint64_t covered = words[w];
            covered |= covered >> 4;
            covered |= covered >> 2;
            covered |= covered >> 1;
            QRgb* px = line + x + 8 * w;
            for (covered &= 0x0101010101010101ull; covered; covered &= covered - 1) {
                const int i = __builtin_ctzll(covered) / 8;
                px[i] = Rop<M>(pen, px[i]);
            }
        }
        std::memset(m + x, 0, sizeof words);
    }
#endif
}

// Rows y and mirror - y of a figure symmetric about a row boundary share a
// reach, worked out once for the two; kNoMirror: no such symmetry.
constexpr int kNoMirror = std::numeric_limits<int>::min();

// Up to this many pixels across, a byte-a-pixel mask's rows are read
// whole: quicker than working out where in each row a curve lies.
constexpr int kReadWhole = 256;

// maskRows: the mask's pixel for r's top-left; maskStride: pixels a row.
template <int M, class Px>
void ApplyMask(QImage& target, QRect r, Px* maskRows, qsizetype maskStride, QRgb pen, ReachOf reachOf,
               const void* figure, int mirror) {
    const qsizetype stride = target.bytesPerLine() / 4;
    auto* rows = reinterpret_cast<QRgb*>(target.bits());
    const int left = r.left(), right = r.right() + 1, top = r.top(), bottom = r.bottom();
    const int width = r.width();
    // Columns from here on count from r's left edge.
    const auto applyRow = [&](int y, const Reach& reach) {
        Px* m = maskRows + (y - top) * maskStride;
        QRgb* line = rows + y * stride + left;
        const int from = std::max(reach.from, left) - left, to = std::min(reach.to, right) - left;
        if (reach.holeFrom < reach.holeTo) {
            ApplyMaskSpan<M>(line, m, from, std::min(to, reach.holeFrom - left), pen);
            ApplyMaskSpan<M>(line, m, std::max(from, reach.holeTo - left), to, pen);
        } else {
            ApplyMaskSpan<M>(line, m, from, to, pen);
        }
    };
    if (!reachOf || (sizeof(Px) == 1 && width <= kReadWhole)) {
        for (int y = top; y <= bottom; ++y)
            ApplyMaskSpan<M>(rows + y * stride + left, maskRows + (y - top) * maskStride, 0, width, pen);
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        const long long twin = mirror == kNoMirror ? kNoMirror : (long long)mirror - y;
        const bool twinHere = twin >= top && twin <= bottom && twin != y;
        if (twinHere && twin < y) continue;  // done with its twin
        const Reach reach = reachOf ? reachOf(figure, y) : Reach{left, right};
        applyRow(y, reach);
        if (twinHere) applyRow(int(twin), reach);
    }
}

// Pixel coordinates are clamped far out, so these stay well inside int.
int Floor(double v) { return int(std::floor(Clamp(v))); }
int Ceil(double v) { return int(std::ceil(Clamp(v))); }

// How far, as a fraction of the radius, the painter's circle may lie from the
// true one (its curves and their flattening), with room to spare.
constexpr double kCurveStray = 1e-3;

// Patterned one-pixel rings up to this radius were seen to be painted with
// no pixel hit twice when whole on the surface (see Canvas::circle).
constexpr double kOnceRadius = 2000;

// Whether a patterned one-pixel ring, cut by the surface's edges, may show a
// pixel the painter hits twice. The painter cuts a curve at a box one pixel
// beyond the surface on every side, walks it in straight steps, and restarts
// the pattern where it comes back in. A pixel is hit twice only where the ring
// leaves the box on the step after its steps turn from mostly across to mostly
// down or back, at one of the ring's four diagonal points, and the pixel hit
// twice is that point's own. So a ring is safe when each diagonal point on the
// surface lies more than a step inside the box's edges. Counted on about a
// million cut rings of every pattern, radius and surface size: every pixel hit
// twice was a diagonal point's, within 0.57 of this step bound of the box's
// edge.
bool CutDashesMayMeet(double cx, double cy, double r, QSize surface) {
    // The painter makes its steps flat to about a third of a pixel, so a step
    // is shorter than sqrt(2.12 r) pixels, and than a quarter's chord; with
    // room to spare.
    const double step = std::min(r * std::sqrt(2.0), 1.2 * std::sqrt(2.12 * r)) + 1;
    const double reach = step + 1;
    const double w = surface.width(), h = surface.height();
    const double d = r / std::sqrt(2.0);
    for (const double qx : {cx - d, cx + d})
        for (const double qy : {cy - d, cy + d}) {
            // Off the surface, with a pixel's margin in case the pixel is a neighbour's.
            if (qx < -1 || qx >= w + 1 || qy < -1 || qy >= h + 1) continue;
            const double inside = std::min({qx + 1, w + 1 - qx, qy + 1, h + 1 - qy});
            if (inside <= reach) return true;
        }
    return false;
}

struct Ring {
    double cx, cy, radius, half;  // pixels; the pen reaches half a width and a margin from the circle
};

// A ring's reach is alike on rows cy - 1 - k and cy + k (cy a whole pixel,
// far inside int: centres are clamped).
int MirrorRow(double cy) { return int(2 * cy - 1); }

Reach RingReach(const void* figure, int row) {
    const Ring& g = *static_cast<const Ring*>(figure);
    const double outer = g.radius + g.half, inner = g.radius - g.half;
    const double far = std::max(std::abs(row - g.cy), std::abs(row + 1 - g.cy));
    if (inner > 0 && far < inner) {  // a row through the ring's inside
        const double h = std::sqrt(inner * inner - far * far);
        return {Floor(g.cx - outer), Ceil(g.cx + outer) + 1, Ceil(g.cx - h), Floor(g.cx + h)};
    }
    const double near = row <= g.cy && g.cy <= row + 1 ? 0 : far - 1;
    if (near >= outer) return {0, 0};
    const double chord = std::sqrt(outer * outer - near * near);
    return {Floor(g.cx - chord), Ceil(g.cx + chord) + 1};
}

struct Capsule {
    double ax, ay, bx, by, half;  // a segment, and how far its pen reaches with a margin
};

Reach CapsuleReach(const void* figure, int row) {
    const Capsule& g = *static_cast<const Capsule*>(figure);
    const double y0 = row - g.half, y1 = row + 1 + g.half;
    if (std::max(g.ay, g.by) < y0 || std::min(g.ay, g.by) > y1) return {0, 0};
    double x0 = std::min(g.ax, g.bx), x1 = std::max(g.ax, g.bx);
    if (g.ay != g.by) {
        // The segment's x where it crosses the rows the pen can reach this row from.
        auto xAt = [&](double y) {
            const double t = std::clamp((y - g.ay) / (g.by - g.ay), 0.0, 1.0);
            return g.ax + t * (g.bx - g.ax);
        };
        const double xa = xAt(y0), xb = xAt(y1);
        x0 = std::min(xa, xb);
        x1 = std::max(xa, xb);
    }
    return {Floor(x0 - g.half), Ceil(x1 + g.half) + 1};
}

struct Frame {
    QRect corners;  // the pixels the outline's pen is centred on
    int half;       // how far the pen reaches inwards, with a margin
};

Reach FrameReach(const void* figure, int row) {
    const Frame& g = *static_cast<const Frame*>(figure);
    Reach reach{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    if (row > g.corners.top() + g.half && row < g.corners.bottom() - g.half) {
        reach.holeFrom = g.corners.left() + g.half + 1;
        reach.holeTo = g.corners.right() - g.half;
    }
    return reach;
}

// What is known of a figure beyond its bounds.
struct Figure {
    bool direct = true;     // may be painted straight onto the surface
    bool once = false;      // the painter covers no pixel of it twice
    bool onceWhole = false;  // ... as long as none of it is cut off by the surface's edges
    bool inside = false;    // it lies wholly within its bounds (none of a box's mitred spikes)
    bool byteMask = false;  // a one-pixel curve: its mask takes a byte a pixel (see ByteMaskFor);
                            // its paint may set no more than pen and brush
    ReachOf reach = nullptr;  // where in a row it may lie; null: anywhere in the bounds
    const void* shape = nullptr;
    int mirror = kNoMirror;   // rows y and mirror - y alike (see ApplyMask)
};

// Paints a figure (given the ink to paint with) within bounds ∩ target, the
// pen colour combined by the mode, each covered pixel once. A mode that is
// idempotent, or a figure the painter covers once (`once`, or `onceWhole`
// when it lies wholly on the surface), is left to the
// toolkit's own raster operation on the surface;
// any other goes through a coverage mask, since a raster op straight onto the
// image would hit joints and corners twice. Both are clipped to the figure's
// bounds on the surface, so what is painted does not depend on the route.
template <class Paint>
QRect Masked(const Target& surface, QRect bounds, Color c, int mode, Paint&& paint, Figure figure = {}) {
    QImage& target = surface.image;
    const QRect r = bounds & target.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    if (figure.direct && (figure.once || (figure.onceWhole && r == bounds) || Idempotent(mode))) {
        surface.paint([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setCompositionMode(CompositionOf(mode));
            // A figure within its bounds is cut by the surface's own edges alone: no
            // clip, which costs the painter its fast paths.
            if (!figure.inside) p.setClipRect(r);
            paint(p, ToQColor(c));
        });
        return r;
    }
    const QRgb pen = ToRgb(c);
    if (figure.byteMask) {
        ByteMask& mask = ByteMaskFor(target.size());
        paint(mask.painter, QColor(Qt::white));
        uchar* corner = mask.bytes.data() + r.top() * mask.stride + r.left();
        WithMode(mode, [&](auto m) {
            ApplyMask<m()>(target, r, corner, mask.stride, pen, figure.reach, figure.shape, figure.mirror);
        });
        return r;
    }
    QImage& mask = MaskFor(target.size());
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (!figure.inside || r != bounds) p.setClipRect(r);
        paint(p, QColor(Qt::white));
    }
    const qsizetype maskStride = mask.bytesPerLine() / 4;
    QRgb* corner = reinterpret_cast<QRgb*>(mask.bits()) + r.top() * maskStride + r.left();
    WithMode(mode, [&](auto m) {
        ApplyMask<m()>(target, r, corner, maskStride, pen, figure.reach, figure.shape, figure.mirror);
    });
    return r;
}

// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
// 5 invisible, 6 inside (solid). Only one-pixel pens can be patterned.
Qt::PenStyle StyleOf(int drawStyle, int width) {
    if (drawStyle == 5) return Qt::NoPen;
    if (width > 1) return Qt::SolidLine;
    switch (drawStyle) {
        case 1: return Qt::DashLine;
        case 2: return Qt::DotLine;
        case 3: return Qt::DashDotLine;
        case 4: return Qt::DashDotDotLine;
        default: return Qt::SolidLine;
    }
}

// A one-pixel pen is cosmetic and lights both end pixels; a wider pen is set
// on the pixel centres (the painter is moved by half a pixel) so it spreads
// evenly to both sides.
void SetPen(QPainter& p, QColor ink, int width, Qt::PenStyle style, Qt::PenJoinStyle join) {
    if (width <= 1) {
        p.setPen(QPen(ink, 0, style, Qt::SquareCap, join));
    } else {
        p.translate(0.5, 0.5);
        p.setPen(QPen(ink, width, style, Qt::RoundCap, join));
    }
    p.setBrush(Qt::NoBrush);
}

// Cuts the segment to a box around the surface, so far-away ends neither
// overflow nor change the slope of what is visible (Liang-Barsky).
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double ps[4] = {-dx, dx, -dy, dy};
    const double qs[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                          box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (ps[i] == 0) {
            if (qs[i] < 0) return false;
            continue;
        }
        const double t = qs[i] / ps[i];
        if (ps[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF d(dx, dy);
    b = a + d * t1;
    a = a + d * t0;
    return true;
}

// On/off run lengths of the one-pixel patterns, as the painter would dash them.
struct Pattern {
    int runs[6];
    int count;  // 0: solid
};

Pattern PatternOf(int drawStyle) {
    switch (drawStyle) {
        case 1: return {{4, 2}, 2};
        case 2: return {{1, 2}, 2};
        case 3: return {{4, 2, 1, 2}, 4};
        case 4: return {{4, 2, 1, 2, 1, 2}, 6};
        default: return {{}, 0};
    }
}

// A one-pixel line walked pixel by pixel (Bresenham), both ends included:
// no mask needed, since no pixel comes twice. One loop per mode and pattern;
// the test for the surface's edges only when the line crosses one.
template <int M, bool Dashed, bool Clip>
void WalkLine(QImage& target, QRect r, QPoint a, QPoint b, QRgb pen, const Pattern& pattern) {
    int run = 0, left = Dashed ? pattern.runs[0] : 0;
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    const qsizetype stride = target.bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb* const origin = reinterpret_cast<QRgb*>(target.bits());
    int err = dx + dy;
    int x = a.x(), y = a.y();
    for (;;) {
        const bool on = !Dashed || run % 2 == 0;
        if (on && (!Clip || r.contains(x, y))) {
            QRgb* px = origin + y * stride + x;
            *px = Rop<M>(pen, *px);
        }
        if constexpr (Dashed) {
            if (--left == 0) {
                run = (run + 1) % pattern.count;
                left = pattern.runs[run];
            }
        }
        if (x == b.x() && y == b.y()) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

QRect ThinLine(QImage& target, QPoint a, QPoint b, Color c, int drawStyle, int mode) {
    const QRect whole = Spanning(a, b);
    const QRect r = whole & target.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    const QRgb pen = ToRgb(c);
    const Pattern pattern = PatternOf(drawStyle);
    const bool clip = r != whole;
    WithMode(mode, [&](auto m) {
        if (pattern.count == 0) {
            if (clip) WalkLine<m(), false, true>(target, r, a, b, pen, pattern);
            else WalkLine<m(), false, false>(target, r, a, b, pen, pattern);
        } else {
            if (clip) WalkLine<m(), true, true>(target, r, a, b, pen, pattern);
            else WalkLine<m(), true, false>(target, r, a, b, pen, pattern);
        }
    });
    return r;
}

// A line between two positions in (fractional) pixels.
QRect DrawLinePx(const Target& target, QPointF a, QPointF b, Color c, int width, int drawStyle,
                 int mode) {
    width = std::max(width, 1);
    const Qt::PenStyle style = StyleOf(drawStyle, width);
    if (style == Qt::NoPen) return QRect();
    const double margin = width + 2;
    const QRectF box = QRectF(target.image.rect()).adjusted(-margin, -margin, margin, margin);
    auto far = [](QPointF p) { return std::abs(p.x()) > kFar / 2 || std::abs(p.y()) > kFar / 2; };
    if ((far(a) || far(b)) && !ClipSegment(a, b, box)) return QRect();
    const QPoint pa(PixelOf(a.x()), PixelOf(a.y()));
    const QPoint pb(PixelOf(b.x()), PixelOf(b.y()));
    if (width == 1) return ThinLine(target.image, pa, pb, c, drawStyle, mode);
    const int grow = width / 2 + 2;
    const QRect bounds = Spanning(pa, pb).adjusted(-grow, -grow, grow, grow);
    // Only columns near the segment need reading back from the mask.
    const Capsule capsule{double(pa.x()), double(pa.y()), double(pb.x()), double(pb.y()), width / 2.0 + 3};
    return Masked(
        target, bounds, c, mode,
        [&](QPainter& p, QColor ink) {
            SetPen(p, ink, width, style, Qt::RoundJoin);
            p.drawLine(pa, pb);
        },
        {.inside = true, .reach = &CapsuleReach, .shape = &capsule});
}

// A square dot `width` pixels across on the given pixel.
QRect Dot(const Target& target, QPoint at, Color c, int width, int mode) {
    width = std::max(width, 1);
    const QPoint corner = at - QPoint(width / 2, width / 2);
    return FillRectOp(target, QRect(corner, QSize(width, width)), c, mode);
}

}  // namespace

// ---------------------------------------------------------------------------

Canvas::Canvas(QSize pixels, Color back)
    : image_(pixels.expandedTo(QSize(0, 0)), QImage::Format_RGB32), back_(back) {
    cls();
}

void Canvas::resize(QSize pixels) {
    pixels = pixels.expandedTo(QSize(0, 0));
    if (pixels == image_.size()) return;
    QImage grown(pixels, QImage::Format_RGB32);
    grown.fill(ToRgb(back_));
    const QRect kept = image_.rect() & grown.rect();
    for (int y = 0; y < kept.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image_.constScanLine(y)), kept.width(),
                    reinterpret_cast<QRgb*>(grown.scanLine(y)));
    painter_.close();
    image_ = std::move(grown);
}

Target Canvas::surface() { return Target{image_, &painter_}; }

QPainter& KeptPainter::open(QImage& image) {
    if (!painter_.isActive()) {
        painter_.begin(&image);
        fresh_ = painter_.renderHints();
    }
    // Each change costs the painter a state update, so only what differs.
    if (painter_.renderHints() != fresh_) {
        painter_.setRenderHints(~fresh_, false);
        painter_.setRenderHints(fresh_, true);
    }
    if (painter_.transform().type() != QTransform::TxNone) painter_.resetTransform();
    painter_.setClipping(false);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return painter_;
}

KeptPainter& KeptPainter::operator=(const KeptPainter&) {
    close();
    return *this;
}

KeptPainter& KeptPainter::operator=(KeptPainter&& other) noexcept {
    close();
    other.close();
    return *this;
}

void KeptPainter::close() {
    if (painter_.isActive()) painter_.end();
}

void Canvas::setBackColor(Color c) {
    back_ = c;
    cls();
}

void Canvas::setBackPicture(const QImage& picture) {
    picture_ = picture;
    cls();
}

// ---- scale ----

double Canvas::scaleWidth() const {
    return user_ ? width_ : image_.width() * kTwipsPerPixel;
}

double Canvas::scaleHeight() const {
    return user_ ? height_ : image_.height() * kTwipsPerPixel;
}

// A user scale starts from the twips values as they read now.
void Canvas::enterUserScale() {
    if (user_) return;
    user_ = true;
    left_ = top_ = 0;
    width_ = image_.width() * kTwipsPerPixel;
    height_ = image_.height() * kTwipsPerPixel;
}

void Canvas::setScaleLeft(double v) {
    enterUserScale();
    left_ = v;
}

void Canvas::setScaleTop(double v) {
    enterUserScale();
    top_ = v;
}

// A zero extent would make every position infinite; it is ignored.
void Canvas::setScaleWidth(double v) {
    enterUserScale();
    if (v != 0 && std::isfinite(v)) width_ = v;
}

void Canvas::setScaleHeight(double v) {
    enterUserScale();
    if (v != 0 && std::isfinite(v)) height_ = v;
}

void Canvas::resetScale() {
    user_ = false;
    left_ = top_ = 0;
    width_ = height_ = 1;
}

double Canvas::toPixelX(double x) const {
    if (!user_) return x / kTwipsPerPixel;
    return (x - left_) * image_.width() / width_;
}

double Canvas::toPixelY(double y) const {
    if (!user_) return y / kTwipsPerPixel;
    return (y - top_) * image_.height() / height_;
}

// An empty surface has no pixels to measure a user unit by; the origin stands for all.
double Canvas::fromTwipsX(double twips) const {
    if (!user_) return twips;
    if (image_.width() == 0) return left_;
    return left_ + twips / kTwipsPerPixel * width_ / image_.width();
}

double Canvas::fromTwipsY(double twips) const {
    if (!user_) return twips;
    if (image_.height() == 0) return top_;
    return top_ + twips / kTwipsPerPixel * height_ / image_.height();
}

double Canvas::toTwipsWidth(double w) const {
    if (!user_) return std::abs(w);
    return std::abs(w * image_.width() / width_) * kTwipsPerPixel;
}

double Canvas::toTwipsHeight(double h) const {
    if (!user_) return std::abs(h);
    return std::abs(h * image_.height() / height_) * kTwipsPerPixel;
}

double Canvas::fromTwipsWidth(double twips) const {
    if (!user_) return std::abs(twips);
    if (image_.width() == 0) return 0;
    return std::abs(twips / kTwipsPerPixel * width_ / image_.width());
}

double Canvas::fromTwipsHeight(double twips) const {
    if (!user_) return std::abs(twips);
    if (image_.height() == 0) return 0;
    return std::abs(twips / kTwipsPerPixel * height_ / image_.height());
}

// ---- drawing ----

QRect Canvas::cls() {
    image_.fill(ToRgb(back_));
    if (!picture_.isNull()) {
        surface().paint([&](QPainter& p) { p.drawImage(QPoint(0, 0), picture_); });
        MakeOpaque(image_, picture_.rect());  // the fill alone is opaque
    }
    currentX = scaleLeft();
    currentY = scaleTop();
    return image_.rect();
}

QRect Canvas::pset(double x, double y, Color c) {
    if (!Finite({x, y})) return QRect();
    currentX = x;
    currentY = y;
    return Dot(surface(), QPoint(PixelOf(toPixelX(x)), PixelOf(toPixelY(y))), c, drawWidth,
               drawMode);
}

QRect Canvas::line(double x1, double y1, double x2, double y2, Color c, BoxKind kind) {
    if (!Finite({x1, y1, x2, y2})) return QRect();
    currentX = x2;
    currentY = y2;
    const QPointF a(toPixelX(x1), toPixelY(y1)), b(toPixelX(x2), toPixelY(y2));
    switch (kind) {
        case BoxKind::None:
            return DrawLinePx(surface(), a, b, c, drawWidth, drawStyle, drawMode);
        case BoxKind::Filled: {
            const int l = EdgeOf(a.x()), r = EdgeOf(b.x());
            const int t = EdgeOf(a.y()), bt = EdgeOf(b.y());
            const QRect box(QPoint(std::min(l, r), std::min(t, bt)),
                            QPoint(std::max(l, r) - 1, std::max(t, bt) - 1));
            return FillRectOp(surface(), box, c, drawMode);
        }
        case BoxKind::Box: {
            const int width = std::max(drawWidth, 1);
            const Qt::PenStyle style = StyleOf(drawStyle, width);
            if (style == Qt::NoPen) return QRect();
            const QRect corners =
                Spanning(QPoint(PixelOf(a.x()), PixelOf(a.y())), QPoint(PixelOf(b.x()), PixelOf(b.y())));
            const int grow = width / 2 + 2;
            // Only the outline, with a margin, need be read back from the mask.
            const Frame frame{corners, width / 2 + 3};
            return Masked(
                surface(), corners.adjusted(-grow, -grow, grow, grow), c, drawMode,
                [&](QPainter& p, QColor ink) {
                    SetPen(p, ink, width, style, Qt::MiterJoin);
                    const QPoint pts[4] = {corners.topLeft(), corners.topRight(), corners.bottomRight(),
                                           corners.bottomLeft()};
                    p.drawPolygon(pts, 4);
                },
                {.reach = &FrameReach, .shape = &frame});
        }
    }
    return QRect();
}

// A negative radius draws nothing (the current point still moves); one that
// rounds to no pixel draws a dot at the centre.
QRect Canvas::circle(double x, double y, double radius, Color c) {
    if (!Finite({x, y, radius})) return QRect();
    currentX = x;
    currentY = y;
    if (radius < 0) return QRect();
    const double cx = PixelOf(toPixelX(x)), cy = PixelOf(toPixelY(y));
    const double rpx = std::abs(toTwipsWidth(radius)) / kTwipsPerPixel;
    const double r = std::floor(std::min(rpx, kFar) + 0.5);
    const int width = std::max(drawWidth, 1);
    if (r == 0) return Dot(surface(), QPoint(int(cx), int(cy)), c, width, drawMode);
    const Qt::PenStyle style = StyleOf(drawStyle, width);
    if (style == Qt::NoPen) return QRect();

    const double reach = r + width / 2 + 2;
    const QRectF outer(cx - reach, cy - reach, 2 * reach, 2 * reach);
    if (!outer.intersects(QRectF(image_.rect()))) return QRect();
    // A surface wholly inside the ring sees none of it.
    const double inner = r - width / 2.0 - 2;
    if (inner > 0) {
        const QRectF img(image_.rect());
        const QPointF ctr(cx, cy);
        const QPointF corners[4] = {img.topLeft(), img.topRight(), img.bottomLeft(),
                                    img.bottomRight()};
        if (std::all_of(std::begin(corners), std::end(corners), [&](QPointF q) {
                return std::hypot(q.x() - ctr.x(), q.y() - ctr.y()) < inner;
            }))
            return QRect();
    }
    // Only the ring, with a margin, need be read back from the mask. The
    // painter's curve strays from the true circle by a small fraction of the
    // radius, which on a huge ring is many pixels: the margin grows with it.
    // A solid one-pixel ring is walked once round by the painter, no pixel
    // twice, so any mode may go straight onto the surface. So is a patterned
    // one while no edge cuts it, but for radii 1 and 4, where the last dash
    // ends on the first (found by counting the painter's hits on every radius
    // up to kOnceRadius). A cut restarts the pattern where the ring comes
    // back in, and a dash may then meet one already painted, but only near
    // the ring's diagonal points (see CutDashesMayMeet).
    const Ring ring{cx, cy, r, width / 2.0 + 1.5 + r * kCurveStray};
    const bool patternedOnce = width == 1 && r != 1 && r != 4 && r <= kOnceRadius;
    return Masked(
        surface(), outer.toAlignedRect(), c, drawMode,
        [&](QPainter& p, QColor ink) {
            SetPen(p, ink, width, style, Qt::RoundJoin);
            p.drawEllipse(QPointF(cx, cy), r, r);
        },
        {.once = width == 1 && (style == Qt::SolidLine ||
                                (patternedOnce && !CutDashesMayMeet(cx, cy, r, image_.size()))),
         .onceWhole = patternedOnce,
         .inside = true, .byteMask = width == 1, .reach = &RingReach, .shape = &ring,
         .mirror = MirrorRow(cy)});
}

QRect Canvas::print(const std::string& text, const QFont& font, Color fore) {
    const QFontMetrics fm(font);
    QRect changed;
    if (!text.empty() && Finite({currentX, currentY})) {
        const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const QPoint at(PixelOf(toPixelX(currentX)), PixelOf(toPixelY(currentY)));
        if (font != printFont_) {  // resolving a font costs more than drawing a short text
            printFont_ = font;
            exactFont_ = font;
            exactFont_.setStyleStrategy(QFont::NoAntialias);
        }
        surface().paint([&](QPainter& p) {
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.setFont(exactFont_);
            p.setPen(ToQColor(fore));
            p.drawText(QPoint(at.x(), at.y() + fm.ascent()), s);
        });
        // Room for overhangs of italics and wide glyphs on either side.
        // No opacity pass: an opaque pen blended over an opaque surface stays
        // opaque, and reading back rows the glyph blit has just streamed out
        // of the cache would cost as much as the measuring.
        const int h = fm.height();
        changed = QRect(at.x() - h, at.y() - 1, fm.horizontalAdvance(s) + 2 * h, h + 2) &
                  image_.rect();
    }
    down(fm.height());
    return changed;
}

QRect Canvas::newLine(const QFont& font) {
    down(QFontMetrics(font).height());
    return QRect();
}

void Canvas::down(int lineHeight) {
    currentX = scaleLeft();
    if (!user_) currentY += lineHeight * kTwipsPerPixel;
    else if (image_.height() > 0) currentY += lineHeight * height_ / image_.height();
}

// ---- graphical controls ----

void PaintLine(QImage& target, QPoint from, QPoint to, Color color, int width, int drawMode) {
    DrawLinePx(Target{target}, QPointF(from), QPointF(to), color, width, 0, drawMode);
}

namespace {
QPainterPath ShapePath(int shape, QRectF r, double radius) {
    QPainterPath path;
    if (r.width() <= 0 || r.height() <= 0) return path;
    switch (shape) {
        case 2:
        case 3: path.addEllipse(r); break;
        case 4:
        case 5:
            radius = std::min({radius, r.width() / 2, r.height() / 2});
            if (radius > 0) path.addRoundedRect(r, radius, radius);
            else path.addRect(r);
            break;
        default: path.addRect(r); break;
    }
    return path;
}
}  // namespace

// The border lies inside the rectangle; the interior is what it encloses, so
// under XOR no pixel is hit by both.
void PaintShape(QImage& target, QRect pixels, const ShapeLook& look) {
    QRect r = pixels.normalized();
    if (r.isEmpty()) return;
    if (look.shape == 1 || look.shape == 3 || look.shape == 5) {
        const int side = std::min(r.width(), r.height());
        r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    const QRectF outer(r);
    const double b = std::max(look.borderWidth, 0);
    const QRectF innerRect = outer.adjusted(b, b, -b, -b);
    const double radius = std::min(outer.width(), outer.height()) / 4;
    const QPainterPath outerPath = ShapePath(look.shape, outer, radius);
    const QPainterPath innerPath = ShapePath(look.shape, innerRect, std::max(radius - b, 0.0));

    auto fill = [&](const QPainterPath& path, Color c, const QPainterPath* hole) {
        Masked(
            Target{target}, r, c, look.drawMode,
            [&](QPainter& p, QColor ink) {
                p.setPen(Qt::NoPen);
                p.fillPath(path, ink);
                if (hole) {
                    p.setCompositionMode(QPainter::CompositionMode_Source);
                    p.fillPath(*hole, Qt::transparent);
                }
            },
            {.direct = hole == nullptr});
    };
    if (look.opaqueBack && !innerPath.isEmpty()) fill(innerPath, look.backColor, nullptr);
    if (look.filled && !innerPath.isEmpty()) fill(innerPath, look.fillColor, nullptr);
    if (b > 0) fill(outerPath, look.borderColor, &innerPath);
}

}  // namespace forms::detail
