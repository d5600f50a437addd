// Twips to pixels: the rounding every place and size of a control goes through.
#pragma once

#include "canvas.h"

namespace forms::detail {

// The nearest pixel, halves up. Inline and without a library call: every
// Left and Top write asks it, thousands of times in a counting loop.
inline int ToPixels(double twips) {
    const double q = twips / kTwipsPerPixel + 0.5;
    if (!(q > -1e9 && q < 1e9)) return q > 0 ? 1'000'000'000 : -1'000'000'000;
    const int i = static_cast<int>(q);
    return i - (q < i ? 1 : 0);
}
// The twips [from, to) whose nearest pixel is one pixel; empty by default.
struct PixelSpan {
    double from = 0, to = 0;
    bool holds(double twips) const { return twips >= from && twips < to; }
};
// Exactly the twips ToPixels takes to `pixel`; empty far out, where it clamps.
PixelSpan SpanOfPixel(int pixel);

}  // namespace forms::detail
