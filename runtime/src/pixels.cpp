// The twips that round to one pixel.
#include "pixels.h"

#include <cmath>

namespace forms::detail {

namespace {
// The least twips whose pixel is `pixel` or more. Rounding moves it off
// (pixel - 0.5) * 15 by a few doubles at most, so a few steps find it.
double FirstTwipsOf(int pixel) {
    double t = (pixel - 0.5) * kTwipsPerPixel;
    if (ToPixels(t) < pixel) {
        do t = std::nextafter(t, HUGE_VAL);
        while (ToPixels(t) < pixel);
        return t;
    }
    for (double below = std::nextafter(t, -HUGE_VAL); ToPixels(below) >= pixel; below = std::nextafter(t, -HUGE_VAL))
        t = below;
    return t;
}
}  // namespace

PixelSpan SpanOfPixel(int pixel) {
    constexpr int kFar = 100'000'000;  // well inside ToPixels' clamp
    if (pixel <= -kFar || pixel >= kFar) return {};
    return {FirstTwipsOf(pixel), FirstTwipsOf(pixel + 1)};
}

}  // namespace forms::detail
