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

std::optional<QString> CheckDelay(double delay) {
    if (!(delay >= 0 && delay <= Texts::maxDelay))
        return Texts::delayRange;
    if (delay > 0 && delay < Texts::minDelay)
        return Texts::delayTooShort;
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

std::optional<QString> CheckLimits(double uMin, double uMax) {
    if (!(uMin < uMax))
        return Texts::limitsOrder;
    return std::nullopt;
}

std::optional<QString> CheckNoiseSigma(double sigma) {
    if (!(sigma >= 0))
        return Texts::noiseNegative;
    return std::nullopt;
}

std::optional<QString> CheckDisturbanceTime(double time, double Tmax) {
    if (!(time >= 0 && time <= Tmax))
        return Texts::disturbanceTimeOutside;
    return std::nullopt;
}

std::optional<QString> CheckTrackingTime(double Tt) {
    if (!(Tt > 0) || !std::isfinite(Tt))
        return Texts::trackingTimeNotPositive;
    return std::nullopt;
}

std::optional<QString> CheckFinite(double value) {
    if (!std::isfinite(value))
        return Texts::notFinite;
    return std::nullopt;
}

int PlantRuns(bool plantAlone, bool hiddenPlant) {
    return plantAlone ? (hiddenPlant ? 2 : 1) : 0;
}

std::optional<QString> CheckLoopWork(const LoopRealism &realism, int plantRuns, double Tmax,
                                     double dt, int denominatorCount) {
    // Behind a delay the loop-level run replaces the step response: counting both there errs
    // on the safe side.
    const int loopRuns = realism.active() ? 2 : 1;
    if (loopRuns > 1 && !WithinWorkBound(loopRuns * Tmax, dt, denominatorCount))
        return Texts::loopWorkTooLarge;
    if (plantRuns > 0 && !WithinWorkBound((loopRuns + plantRuns) * Tmax, dt, denominatorCount))
        return Texts::plantWorkTooLarge;
    return std::nullopt;
}

std::optional<QString> CheckRealism(const LoopRealism &r, int plantRuns, double Tmax, double dt,
                                    int denominatorCount) {
    for (double value : {r.disturbance, r.uMin, r.uMax, r.b, r.c, r.noiseSigma})
        if (auto fault = CheckFinite(value))
            return fault;
    if (auto fault = CheckDisturbanceTime(r.disturbanceTime, Tmax))
        return fault;
    if (auto fault = CheckNoiseSigma(r.noiseSigma))
        return fault;
    if (auto fault = CheckLimits(r.uMin, r.uMax))
        return fault;
    if (auto fault = CheckTrackingTime(r.trackingTime))
        return fault;
    return CheckLoopWork(r, plantRuns, Tmax, dt, denominatorCount);
}
