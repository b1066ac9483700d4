#include "InputRules.h"

#include "Messages.h"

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
    // Past this count the program would stop answering, or run out of memory. The slack keeps a
    // typed pair such as 300 s and 0.3 ms, whose quotient rounds just above the count, on the
    // accepted side.
    if (!(Tmax / dt <= double(MaxRunSamples) * (1 + 1e-9)))
        return Texts::tooManySamples;
    return std::nullopt;
}
