#include "render/exact_trig.h"

#include <array>
#include <cmath>

namespace {

// A value hi + lo with |lo| at most half an ulp of hi.
struct Dd {
    double hi, lo;
};

// Error-free transformations (Knuth, Dekker): exact in IEEE double arithmetic
// with round-to-nearest and no contraction into fused operations.
Dd twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Dd quickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

Dd split(double a)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

Dd twoProd(double a, double b)
{
    const double p = a * b;
    const Dd x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Dd add(Dd a, Dd b)
{
    Dd s = twoSum(a.hi, b.hi);
    const Dd t = twoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = quickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return quickTwoSum(s.hi, s.lo);
}

Dd mul(Dd a, Dd b)
{
    Dd p = twoProd(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

Dd divByDouble(Dd a, double b)
{
    const double q1 = a.hi / b;
    const Dd p = twoProd(q1, b);
    const Dd r = twoSum(a.hi, -p.hi);
    const double rest = r.lo - p.lo + a.lo;
    const double q2 = (r.hi + rest) / b;
    return quickTwoSum(q1, q2);
}

// pi/2 as four parts, the first three of 33 significant bits, so that k times
// each of them is exact for k below 2^20.
constexpr double pio2_1 = 1.57079632673412561417e+00;
constexpr double pio2_2 = 6.07710050630396597660e-11;
constexpr double pio2_3 = 2.02226624871116645580e-21;
constexpr double pio2_3t = 8.47842766036889956997e-32;
constexpr double twoOverPi = 6.36619772367581382433e-01;

// The Taylor coefficients 1/n! with alternating signs, n = 0..29, as double-doubles.
const std::array<Dd, 30>& coefficients()
{
    static const std::array<Dd, 30> c = [] {
        std::array<Dd, 30> t{};
        t[0] = {1.0, 0.0};
        t[1] = {1.0, 0.0};
        for (int n = 2; n < 30; ++n) {
            const Dd q = divByDouble(t[static_cast<std::size_t>(n - 2)], static_cast<double>(n * (n - 1)));
            t[static_cast<std::size_t>(n)] = {-q.hi, -q.lo};
        }
        return t;
    }();
    return c;
}

// sin r (odd terms) or cos r (even terms) for |r| <= pi/4 + a little.
Dd series(Dd r, bool odd)
{
    const auto& c = coefficients();
    const Dd r2 = mul(r, r);
    int n = odd ? 29 : 28;
    Dd sum = c[static_cast<std::size_t>(n)];
    for (n -= 2; n >= 0; n -= 2)
        sum = add(mul(sum, r2), c[static_cast<std::size_t>(n)]);
    return odd ? mul(sum, r) : sum;
}

// x = k * pi/2 + r, r as a double-double; returns k modulo 4.
int reduce(double x, Dd& r)
{
    const double k = std::floor(x * twoOverPi + 0.5);
    // x - k*pio2_1 is exact: the two are within a factor of two of each other (or k is 0).
    Dd rest = {x - k * pio2_1, 0.0};
    rest = add(rest, Dd{-(k * pio2_2), 0.0});
    rest = add(rest, Dd{-(k * pio2_3), 0.0});
    rest = add(rest, Dd{-(k * pio2_3t), 0.0});
    r = rest;
    const double quadrant = k - 4.0 * std::floor(k / 4.0);
    return static_cast<int>(quadrant);
}

double evaluate(double x, bool cosine)
{
    if (!std::isfinite(x))
        return x - x; // NaN
    if (x == 0.0)
        return cosine ? 1.0 : x;
    Dd r{};
    const int quadrant = (reduce(x, r) + (cosine ? 1 : 0)) & 3;
    // sin(r + q*pi/2): q = 0 sin r, 1 cos r, 2 -sin r, 3 -cos r.
    const Dd v = series(r, quadrant % 2 == 0);
    const double result = v.hi + v.lo;
    return quadrant >= 2 ? -result : result;
}

} // namespace

double exactSin(double x) { return evaluate(x, false); }
double exactCos(double x) { return evaluate(x, true); }
