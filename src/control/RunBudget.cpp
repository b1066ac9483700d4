#include "RunBudget.h"

#include <algorithm>
#include <cmath>

namespace {
// Typed pairs such as 300 s and 0.3 ms, whose quotient rounds just above a bound it meets
// exactly, stay on the accepted side.
constexpr double slack = 1 + 1e-9;
} // namespace

bool WithinSampleBound(double Tmax, double dt) {
    return Tmax / dt <= double(MaxRunSamples) * slack; // a NaN fails it too
}

bool WithinWorkBound(double Tmax, double dt, int denominatorCount) {
    return denominatorCount <= MaxDenominatorCount &&
           Tmax / dt * std::max(denominatorCount, 1) <= double(MaxRunWork) * slack;
}

int MaxDenominatorCountFor(double Tmax, double dt) {
    const double most = std::floor(double(MaxRunWork) * slack / (Tmax / dt));
    if (!(most >= 0))
        return 0;
    return most >= MaxDenominatorCount ? MaxDenominatorCount : int(most);
}

double MaxRunSamplesFor(int denominatorCount) {
    return std::min(double(MaxRunSamples),
                    std::floor(double(MaxRunWork) / std::max(denominatorCount, 1)));
}
