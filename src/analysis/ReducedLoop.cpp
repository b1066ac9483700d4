#include "ReducedLoop.h"

#include <algorithm>
#include <cmath>

ReducedLoop ReduceOpenLoop(const OpenLoop &loop) {
    ReducedLoop r;
    r.n.assign(loop.numerator.data(), loop.numerator.data() + loop.numerator.count);
    r.d.assign(loop.denominator.data(), loop.denominator.data() + loop.denominator.count);
    TrimLeading(r.n);
    TrimLeading(r.d);
    if (r.d.empty())
        return r;
    r.usable = true;
    if (!r.n.empty()) {
        const int k = std::min(LowOrder(r.n), LowOrder(r.d));
        DivideByPower(r.n, k);
        DivideByPower(r.d, k);
    }
    double largest = 0.0;
    for (const Coefficients *c : {&r.n, &r.d})
        for (double v : *c)
            largest = std::max(largest, std::fabs(v));
    const int shift = std::ilogb(largest);
    for (Coefficients *c : {&r.n, &r.d})
        for (double &v : *c)
            v = std::ldexp(v, -shift);
    return r;
}
