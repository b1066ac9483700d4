#include "LoopMeasures.h"

#include <cmath>

std::size_t FirstDisturbedSample(const LoopSeries &series, const LoopRealism &realism) {
    if (realism.disturbance == 0.0)
        return series.size();
    // From index 1: the sample at 0 precedes the set point's step, never the disturbance's.
    std::size_t i = 1;
    while (i < series.size() && series.t[i] < realism.disturbanceTime)
        ++i;
    return i;
}

TimeSeries SetPointPart(const LoopSeries &series, const LoopRealism &realism) {
    const std::size_t n = FirstDisturbedSample(series, realism);
    TimeSeries ts;
    ts.t.assign(series.t.begin(), series.t.begin() + std::ptrdiff_t(n));
    ts.y.assign(series.y.begin(), series.y.begin() + std::ptrdiff_t(n));
    ts.u.assign(series.u.begin(), series.u.begin() + std::ptrdiff_t(n));
    ts.e.assign(series.e.begin(), series.e.begin() + std::ptrdiff_t(n));
    return ts;
}

LoopMeasures ComputeLoopMeasures(const LoopSeries &s, const LoopRealism &realism) {
    LoopMeasures m;
    // The sample at index 0 repeats the values at 0 before the step.
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s.u[i] == s.demand[i])
            continue;
        if (i > 1 && s.u[i - 1] != s.demand[i - 1])
            m.saturation.back().to = s.t[i];
        else
            m.saturation.push_back({s.t[i], s.t[i]});
    }

    const std::size_t first = FirstDisturbedSample(s, realism);
    DisturbanceMeasures &d = m.disturbance;
    if (first < 2 || first >= s.size())
        return m; // none, or acting with the set point's step
    d.present = true;
    d.time = s.t[first];
    d.baseline = s.y[first - 1];
    for (std::size_t i = first; i < s.size(); ++i)
        if (std::fabs(s.y[i] - d.baseline) > std::fabs(d.deviation)) {
            d.deviation = s.y[i] - d.baseline;
            d.peakTime = s.t[i];
        }
    const double band = 0.05 * std::fabs(d.baseline);
    if (band == 0.0) {
        d.recovery = {MetricState::ZeroFinalValue, 0.0};
        return m;
    }
    std::size_t outside = s.size();
    for (std::size_t i = s.size(); i-- > first;)
        if (std::fabs(s.y[i] - d.baseline) > band) {
            outside = i;
            break;
        }
    if (outside == s.size()) {
        d.recovery = {MetricState::Defined, 0.0};
    } else if (outside + 1 < s.size()) {
        // Where the segment out of the band meets its edge.
        const double y0 = s.y[outside] - d.baseline, y1 = s.y[outside + 1] - d.baseline;
        const double edge = y0 > 0 ? band : -band;
        const double t0 = s.t[outside], t1 = s.t[outside + 1];
        const double at = y1 == y0 ? t1 : t0 + (t1 - t0) * (edge - y0) / (y1 - y0);
        d.recovery = {MetricState::Defined, at - d.time};
    } else {
        d.recovery = {MetricState::NotReached, 0.0};
    }
    return m;
}

std::vector<std::string> LoopMeasureLines(const LoopMeasures &m, const NumberFormat &format) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < m.saturation.size() && i < shownSaturationIntervals; ++i)
        lines.push_back("Saturation de " + format(m.saturation[i].from) + " à " +
                        format(m.saturation[i].to) + " s");
    if (m.saturation.size() > shownSaturationIntervals) {
        const std::size_t more = m.saturation.size() - shownSaturationIntervals;
        lines.push_back(
            "… et " + std::to_string(more) +
            (more == 1 ? " autre intervalle de saturation" : " autres intervalles de saturation"));
    }
    const DisturbanceMeasures &d = m.disturbance;
    if (!d.present)
        return lines;
    lines.push_back("Perturbation : écart max. " + format(d.deviation) + " à " +
                    format(d.peakTime) + " s");
    std::string back = "Retour à 5 % : ";
    switch (d.recovery.state) {
    case MetricState::Defined:
        back += format(d.recovery.value) + " s après";
        break;
    case MetricState::NotReached:
        back += "non atteint";
        break;
    default:
        back += "non défini (Y nul avant)";
        break;
    }
    lines.push_back(back);
    return lines;
}
