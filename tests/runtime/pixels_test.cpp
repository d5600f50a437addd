// The twips that round to each pixel, to the last double: a position write
// that stays inside them keeps its pixel without rounding again.
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "pixels.h"

using forms::detail::PixelSpan;
using forms::detail::SpanOfPixel;
using forms::detail::ToPixels;

namespace {

// The span holds its pixel's twips and no others: its first double and the
// last before its end round to the pixel, their outer neighbours do not.
void expectExact(int pixel) {
    SCOPED_TRACE(::testing::Message() << "pixel " << pixel);
    const PixelSpan s = SpanOfPixel(pixel);
    const double last = std::nextafter(s.to, -HUGE_VAL);
    ASSERT_LT(s.from, s.to);
    EXPECT_EQ(ToPixels(s.from), pixel);
    EXPECT_EQ(ToPixels(last), pixel);
    EXPECT_EQ(ToPixels(std::nextafter(s.from, -HUGE_VAL)), pixel - 1);
    EXPECT_EQ(ToPixels(s.to), pixel + 1);
    EXPECT_TRUE(s.holds(s.from));
    EXPECT_TRUE(s.holds(last));
    EXPECT_FALSE(s.holds(s.to));
    EXPECT_FALSE(s.holds(std::nextafter(s.from, -HUGE_VAL)));
}

}  // namespace

TEST(PixelSpans, EachHoldsExactlyTheTwipsOfItsPixel) {
    for (int pixel : {0, 1, -1, 2, -2, 7, 599, -8, 1000, 12345, -54321, 1 << 20, 50'000'000, -99'999'999, 99'999'998})
        expectExact(pixel);
    const std::uint32_t seed = 11;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> anyPixel(-99'999'999, 99'999'998);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", draw " << i);
        expectExact(anyPixel(rng));
    }
}

TEST(PixelSpans, FarOutWhereRoundingClampsTheSpanIsEmpty) {
    for (int pixel : {100'000'000, -100'000'000, 1'000'000'000, -1'000'000'000}) {
        const PixelSpan s = SpanOfPixel(pixel);
        for (double t : {pixel * 15.0, 0.0, s.from})
            EXPECT_FALSE(s.holds(t)) << "pixel " << pixel << ", twips " << t;
    }
    EXPECT_FALSE(PixelSpan{}.holds(0));
    EXPECT_FALSE(SpanOfPixel(0).holds(NAN));
}
