#include "SweepPoint.h"

#include <algorithm>
#include <cmath>

std::optional<SweepPoint> SweepPointAt(const FrequencySeries &sweep, double w) {
    const std::size_t n = sweep.size();
    if (n == 0 || !(w > 0) || !(w >= sweep.w.front()) || !(w <= sweep.w.back()))
        return std::nullopt;
    const std::size_t hi = std::max<std::size_t>(
        1, std::size_t(std::lower_bound(sweep.w.begin(), sweep.w.end(), w) - sweep.w.begin()));
    if (hi >= n)
        return SweepPoint{sweep.gain.back(), sweep.phase.back()};
    const std::size_t lo = hi - 1;
    const double t = std::log(w / sweep.w[lo]) / std::log(sweep.w[hi] / sweep.w[lo]);
    const SweepPoint p{sweep.gain[lo] + t * (sweep.gain[hi] - sweep.gain[lo]),
                       sweep.phase[lo] + t * (sweep.phase[hi] - sweep.phase[lo])};
    if (!std::isfinite(p.gainDb) || !std::isfinite(p.phaseDeg))
        return std::nullopt;
    return p;
}
