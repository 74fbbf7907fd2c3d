// The project's own sine and cosine: correctly rounded, and on every value the
// demo computes the same pixels as the C library's (checked where that is glibc).
#include "effects/fire_effect.h"
#include "effects/scene_effect.h"
#include "render/exact_trig.h"
#include "tools/frame_digest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Reference values from a 300-bit computation (mpmath), rounded once: among
// them inputs whose true sine lies within 2e-20 of halfway between two doubles.
TEST(ExactTrig, CorrectlyRoundedOnHardCases)
{
    // Each row holds an input with its expected sine and cosine, compared with exact equality, so
    // any difference in rounding fails.
    struct Case {
        double x, sin, cos;
    };
    const Case cases[] = {
        {0x1.8239c53822168p-1, 0x1.5e9fce0451e71p-1, 0x1.751aa414e50ddp-1},
        {0x1.00e6e4609c8a0p+0, 0x1.afce1a5c00189p-1, 0x1.131d7cb3cd75ep-1},
        {0x1.43d243a75d640p+7, -0x1.fc667750b55b2p-1, 0x1.e4da9d3308b95p-4},
        {0x1.71a7ac63052a8p+10, 0x1.c12fb997fc0abp-1, -0x1.eb6dc2ccb97e5p-2},
        {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
        {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
        {0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        {0x1.b584000000000p+12, 0x1.68a6373fb687fp-1, 0x1.6b6c397491923p-1},
        {-0x1.6000000000000p+2, 0x1.693c94e0ab057p-1, 0x1.6ad6c3c07d448p-1},
        {0x1.f468baf5e4864p-3, 0x1.ef71d729f0951p-3, 0x1.f0cac857bcb4fp-1},
    };
    // Each case is also checked negated: sine is odd and cosine even, so -x must give exactly -sin
    // and the same cos.
    for (const Case& c : cases) {
        EXPECT_EQ(exactSin(c.x), c.sin) << std::hexfloat << c.x;
        EXPECT_EQ(exactCos(c.x), c.cos) << std::hexfloat << c.x;
        EXPECT_EQ(exactSin(-c.x), -c.sin) << std::hexfloat << c.x;
        EXPECT_EQ(exactCos(-c.x), c.cos) << std::hexfloat << c.x;
    }
    EXPECT_EQ(exactSin(0.0), 0.0);
    // -0.0 compares equal to 0.0, so the sign bit is checked on its own to see that a negative
    // zero keeps its sign.
    EXPECT_TRUE(std::signbit(exactSin(-0.0)));
    EXPECT_EQ(exactCos(0.0), 1.0);
    // An infinite input has no sine, so NaN is required.
    EXPECT_TRUE(std::isnan(exactSin(INFINITY)));
}

// Every sine and cosine the demo takes, digested bit for bit: the same value
// on every platform and compiler the project builds with.
FrameDigest probe;

// Digests the input's eight bytes and then the result's. Its signature lets it stand in for the
// sine that blobPosition takes, so the fire's paths can be routed through the digest.
double probedSin(double x)
{
    const double v = exactSin(x);
    probe.add(reinterpret_cast<const std::uint8_t*>(&x), sizeof x);
    probe.add(reinterpret_cast<const std::uint8_t*>(&v), sizeof v);
    return v;
}

// The cosine counterpart of probedSin, digesting input then result in the same order.
double probedCos(double x)
{
    const double v = exactCos(x);
    probe.add(reinterpret_cast<const std::uint8_t*>(&x), sizeof x);
    probe.add(reinterpret_cast<const std::uint8_t*>(&v), sizeof v);
    return v;
}

// The digest depends on both the set and the order of calls, so adding, removing or reordering any
// probed call changes the expected value; the failure message prints the new one.
TEST(ExactTrig, EveryValueTheDemoTakesHasTheSameBitsEverywhere)
{
    // The digest is global, so it is reset here so that a repeated run also starts from an empty
    // digest.
    probe = FrameDigest{};
    const double pi = SceneEffect::systemPi;
    for (int i = 0; i <= 360; ++i) {
        probedSin(i * pi / 180);
        probedCos(i * pi / 180);
    }
    for (int i = 1; i <= 255; ++i)
        for (double d : {152.0, 300.0, 200.0})
            probedSin(i * pi / d);
    for (int n = 0; n < 256; ++n)
        probedSin(std::abs(n - 128) * 0.012271559375);
    // Per pixel, the arguments of the five background patterns, in the same expressions as the
    // glibc comparison below.
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            const double fx = x, fy = y;
            // The inner result becomes the outer argument, so both calls are digested, the inner
            // one first.
            probedCos(probedSin(std::sqrt(320 - fx)) * std::sqrt(200 - fy));
            probedSin(probedCos(fx / 30) * std::sqrt(static_cast<double>(x * y)));
            probedCos(static_cast<double>(x * y) / 8);
            probedCos(fx / 10);
            probedSin(fy / 10);
            const double a = 10 * fy / (fx + 200), b = 10 * fx / (fy + 200);
            probedSin(a * a);
            probedCos(b * b);
        }
    // Passing the probed functions routes every sine and cosine of the blob paths into the digest,
    // for 10000 frames of every blob.
    auto fire = std::make_unique<FireEffect>();
    for (std::int32_t frame = 0; frame < 10000; ++frame)
        for (int blob = 0; blob < FireEffect::blobCount; ++blob) {
            int x = 0, y = 0;
            fire->blobPosition(blob, frame, x, y, probedSin, probedCos);
        }
    EXPECT_EQ(probe.value(), 0xbaf719b2fd7e7126u) << std::hex << "digest now 0x" << probe.value();
}

#ifdef __GLIBC__
// Reinterprets both doubles as 64-bit integers and returns their distance. For finite doubles of
// the same sign, neighbouring values differ by 1 in this ordering, so the result counts the
// representable steps between them.
std::int64_t ulps(double a, double b)
{
    std::int64_t x = 0, y = 0;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    return x > y ? x - y : y - x;
}

// Against glibc, which is within an ulp but not always correctly rounded.
TEST(ExactTrig, WithinOneUlpOfTheCLibraryEverywhere)
{
    // The fixed seed makes the sample repeatable. Odd iterations draw from ±8000 and even ones
    // from ±4, so half the inputs lie near zero and half far from it.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wide(-8000, 8000), narrow(-4, 4);
    long differing = 0;
    std::int64_t worst = 0;
    for (int i = 0; i < 400000; ++i) {
        const double x = i % 2 ? wide(random) : narrow(random);
        // Sine and cosine are both measured for each input, which gives the 800000 values in the
        // printed count.
        for (std::int64_t u : {ulps(exactSin(x), std::sin(x)), ulps(exactCos(x), std::cos(x))}) {
            worst = std::max(worst, u);
            differing += u != 0;
        }
    }
    std::printf("random inputs: %ld of 800000 values differ from glibc, by at most %ld ulp\n", differing,
                static_cast<long>(worst));
    // Only the worst distance is asserted. Any number of one-ulp differences is allowed, because
    // glibc is not always correctly rounded.
    EXPECT_LE(worst, 1);
}

// Every value the demo derives from a sine or cosine, computed both ways: the
// tables (as floats), the palettes (as bytes), the backgrounds (as bytes), the
// plasma table and the fire's blob positions over 100,000 frames.
TEST(ExactTrig, EveryValueTheDemoUsesIsTheSameAsWithTheCLibrary)
{
    const double pi = SceneEffect::systemPi;
    long doublesDiffering = 0;
    // Counts differing doubles without failing; the assertions are on the values derived from
    // them.
    auto note = [&](double a, double b) { doublesDiffering += a != b; };
    for (int i = 0; i <= 360; ++i) {
        const double a = i * pi / 180;
        note(exactSin(a), std::sin(a));
        note(exactCos(a), std::cos(a));
        // A one-ulp difference in a double usually disappears when it is rounded to float; the
        // test requires the float tables to match.
        EXPECT_EQ(static_cast<float>(exactSin(a)), static_cast<float>(std::sin(a))) << i;
        EXPECT_EQ(static_cast<float>(exactCos(a)), static_cast<float>(std::cos(a))) << i;
    }
    for (int i = 1; i <= 255; ++i)
        for (double d : {152.0, 300.0, 200.0}) {
            note(exactSin(i * pi / d), std::sin(i * pi / d));
            // The byte is 129 - 127·sin truncated: for a sine of 1 it is 2. An ulp differs here
            // only if it moves the product across an integer.
            EXPECT_EQ(static_cast<std::uint32_t>(129 - 127 * exactSin(i * pi / d)),
                      static_cast<std::uint32_t>(129 - 127 * std::sin(i * pi / d)));
        }
    for (int n = 0; n < 256; ++n) {
        const double a = std::abs(n - 128) * 0.012271559375;
        // Truncation toward zero of 80·sin, compared as a signed value.
        EXPECT_EQ(static_cast<std::int32_t>(80 * exactSin(a)), static_cast<std::int32_t>(80 * std::sin(a)));
    }
    // The backgrounds, every pattern, with each library in turn.
    for (int pattern = 1; pattern <= 5; ++pattern)
        for (int x = 0; x < 320; ++x)
            for (int y = 0; y < 200; ++y) {
                const double fx = x, fy = y;
                double mine = 0, theirs = 0;
                // Each pattern evaluates the same expression twice, once with exactSin/exactCos
                // and once with the std functions.
                switch (pattern) {
                case 1:
                    mine = 120 * exactCos(exactSin(std::sqrt(320 - fx)) * std::sqrt(200 - fy));
                    theirs = 120 * std::cos(std::sin(std::sqrt(320 - fx)) * std::sqrt(200 - fy));
                    break;
                case 2:
                    mine = 120 * exactSin(exactCos(fx / 30) * std::sqrt(static_cast<double>(x * y)));
                    theirs = 120 * std::sin(std::cos(fx / 30) * std::sqrt(static_cast<double>(x * y)));
                    break;
                case 3:
                    mine = 120 * exactCos(static_cast<double>(x * y) / 8);
                    theirs = 120 * std::cos(static_cast<double>(x * y) / 8);
                    break;
                case 4:
                    mine = exactCos(fx / 10) * (120 * exactSin(fy / 10));
                    theirs = std::cos(fx / 10) * (120 * std::sin(fy / 10));
                    break;
                default: {
                    const double a = 10 * fy / (fx + 200), b = 10 * fx / (fy + 200);
                    mine = exactSin(a * a) * (120 * exactCos(b * b));
                    theirs = std::sin(a * a) * (120 * std::cos(b * b));
                }
                }
                note(mine, theirs);
                // The value is truncated toward zero and offset by 130: -119.7 gives 130 - 119 =
                // 11. The products stay within ±120, so the bytes run from 10 to 250 without
                // wrapping. ASSERT stops at the first mismatch rather than reporting thousands.
                ASSERT_EQ(static_cast<std::uint8_t>(130 + static_cast<int>(mine)),
                          static_cast<std::uint8_t>(130 + static_cast<int>(theirs)))
                    << "pattern " << pattern << " at " << x << "," << y;
            }
    std::printf("%ld of the demo's doubles differ from glibc by an ulp; no byte or float does\n", doublesDiffering);
}

// The fire's paths: its blob positions against the same formula on glibc.
TEST(ExactTrig, TheFiresBlobPathsAreTheSameAsWithTheCLibrary)
{
    auto fire = std::make_unique<FireEffect>();
    long positions = 0;
    for (std::int32_t frame = 0; frame < 100000; ++frame)
        for (int blob = 0; blob < FireEffect::blobCount; ++blob) {
            int x = 0, y = 0, gx = 0, gy = 0;
            // Without function arguments blobPosition uses its own trigonometry; the second call
            // gives it the std functions, and the pair of positions must agree for every blob and
            // frame.
            fire->blobPosition(blob, frame, x, y);
            fire->blobPosition(blob, frame, gx, gy, [](double a) { return std::sin(a); },
                               [](double a) { return std::cos(a); });
            ASSERT_EQ(std::make_pair(x, y), std::make_pair(gx, gy)) << "blob " << blob << " frame " << frame;
            ++positions;
        }
    std::printf("%ld blob positions the same\n", positions);
}
#endif

} // namespace
