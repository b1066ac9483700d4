#include "InputRules.h"

#include "Messages.h"

#include <cmath>

std::optional<QString> CheckPointCount(long long count) {
    if (count < 50 || count > 2000)
        return Texts::pointCountRange;
    return std::nullopt;
}

std::optional<QString> CheckWmin(double wmin) {
    if (!(wmin > 0))
        return Texts::wminNotPositive;
    return std::nullopt;
}

std::optional<QString> CheckWmax(double wmin, double wmax) {
    if (!(wmax > wmin))
        return Texts::wmaxNotAboveWmin;
    return std::nullopt;
}

std::optional<QString> CheckTmax(double Tmax) {
    if (!(Tmax > 0))
        return Texts::TmaxNotPositive;
    return std::nullopt;
}

std::optional<QString> CheckDt(double dt) {
    if (!(dt >= 1e-6 && dt <= 1))
        return Texts::dtRange;
    return std::nullopt;
}

std::optional<QString> CheckSampleCount(double Tmax, double dt) {
    // Past this count the program would stop answering, or run out of memory.
    if (!WithinSampleBound(Tmax, dt))
        return Texts::tooManySamples;
    return std::nullopt;
}

std::optional<QString> CheckRunWork(double Tmax, double dt, int denominatorCount) {
    if (!WithinWorkBound(Tmax, dt, denominatorCount))
        return Texts::TooManySamplesForOrder(denominatorCount - 1,
                                             (long long)MaxRunSamplesFor(denominatorCount));
    return std::nullopt;
}

std::optional<QString> CheckPlantWork(double Tmax, double dt, int denominatorCount) {
    if (!WithinWorkBound(Tmax, dt, denominatorCount)) {
        const int most = MaxDenominatorCountFor(Tmax, dt);
        const long long samples = most < MaxDenominatorCount ? std::llround(Tmax / dt) : 0;
        return Texts::OrderTooHigh(most - 1, samples);
    }
    return std::nullopt;
}
