#include "StepMetrics.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {
// The time at which the segment (t0, v0)–(t1, v1) reaches level.
double crossing(double t0, double v0, double t1, double v1, double level) {
    return v1 == v0 ? t1 : t0 + (t1 - t0) * (level - v0) / (v1 - v0);
}

Metric defined(double value) {
    return {MetricState::Defined, value};
}
Metric undefined(MetricState state) {
    return {state, 0.0};
}

// The response over its final value, divided where it is read: a long series is not copied.
struct Normalised {
    const double *y;
    double target;
    std::size_t n;
    double operator[](std::size_t i) const { return y[i] / target; }
    std::size_t size() const { return n; }
};

// The vertex of the parabola through three samples, when it lies between the outer two.
void refinePeak(std::span<const double> t, const Normalised &v, std::size_t i, double &time,
                double &value) {
    time = t[i], value = v[i];
    if (i < 1 || i + 1 >= v.size())
        return;
    const double t0 = t[i - 1], t1 = t[i], t2 = t[i + 1];
    const double v0 = v[i - 1], v1 = v[i], v2 = v[i + 1];
    const double d0 = (v1 - v0) / (t1 - t0), d1 = (v2 - v1) / (t2 - t1);
    const double curvature = (d1 - d0) / (t2 - t0); // half the second derivative
    if (!(curvature < 0.0))
        return;
    const double vertex = 0.5 * (t0 + t1) - d0 / (2.0 * curvature);
    if (vertex <= t0 || vertex >= t2)
        return;
    time = vertex;
    value = v1 + d0 * (vertex - t1) + curvature * (vertex - t0) * (vertex - t1);
}
} // namespace

StepMetrics ComputeStepMetrics(const TimeSeries &series, double Tmax, const ClosedLoopPoles &poles,
                               bool coarseSampling) {
    StepMetrics m;
    const bool haveSeries = series.size() >= 2;
    const bool complete = haveSeries && series.t.back() >= Tmax;

    double target = 0.0;
    switch (poles.stability) {
    case Stability::Unstable:
        m.finalValue = m.staticError = m.overshoot = m.riseTime = m.settlingTime =
            undefined(MetricState::Unstable);
        return m;
    case Stability::Stable:
        target = poles.Ps[0] / poles.Qs[0];
        break;
    case Stability::Marginal:
        target = 0.0; // K = 0: nothing reaches Y, and Qs[0] is the pole at 0
        break;
    case Stability::NotAvailable:
        if (!complete) {
            const MetricState why = haveSeries ? MetricState::Interrupted : MetricState::NoData;
            m.finalValue = m.staticError = m.overshoot = m.riseTime = m.settlingTime =
                undefined(why);
            return m;
        }
        target = series.y.back();
        break;
    }
    m.finalValue = defined(target);
    m.staticError = defined(1.0 - target);

    auto setTimeMeasures = [&m](MetricState why) {
        m.overshoot = m.riseTime = m.settlingTime = undefined(why);
    };
    if (!haveSeries)
        return setTimeMeasures(MetricState::NoData), m;
    if (!complete)
        return setTimeMeasures(coarseSampling ? MetricState::CoarseSampling
                                              : MetricState::Interrupted),
               m;
    if (coarseSampling)
        return setTimeMeasures(MetricState::CoarseSampling), m;

    // From index 1 on: the sample at index 0 is the value before the step.
    const std::size_t n = series.size() - 1;
    const std::span<const double> t(series.t.data() + 1, n);
    double largest = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
        largest = std::max(largest, std::fabs(series.y[i]));
    // Relative to the response itself: a static gain that is rounding noise counts as zero.
    if (target == 0.0 || std::fabs(target) <= 1e-9 * largest)
        return setTimeMeasures(MetricState::ZeroFinalValue), m;
    const Normalised v{series.y.data() + 1, target, n};

    // Settling: the last sample outside the band, and where the response enters it for good.
    std::size_t outside = n;
    for (std::size_t i = n; i-- > 0;)
        if (std::fabs(v[i] - 1.0) > 0.05) {
            outside = i;
            break;
        }
    const bool settled = outside + 1 < n || outside == n;
    if (outside == n) {
        m.settlingTime = defined(t[0]);
    } else if (outside + 1 < n) {
        const double level = v[outside] > 1.0 ? 1.05 : 0.95;
        m.settlingTime =
            defined(crossing(t[outside], v[outside], t[outside + 1], v[outside + 1], level));
    } else {
        m.settlingTime = undefined(MetricState::NotReached);
    }

    // Overshoot: the highest sample, refined; a maximum still rising at the horizon is unknown.
    std::size_t peak = 0; // the first of the highest
    for (std::size_t i = 1; i < n; ++i)
        if (v[peak] < v[i])
            peak = i;
    double peakTime, peakValue;
    refinePeak(t, v, peak, peakTime, peakValue);
    if (peak + 1 == n && !settled) {
        m.overshoot = undefined(MetricState::NotReached);
    } else {
        m.overshoot = defined(std::max(0.0, peakValue - 1.0) * 100.0);
        m.peakTime = peakTime;
        m.peakValue = peakValue * target;
    }

    // Rise: first crossings of 10 % and 90 %.
    auto firstCrossing = [&](double level, double &at) {
        if (v[0] >= level)
            return at = t[0], true;
        for (std::size_t i = 1; i < n; ++i)
            if (v[i] >= level)
                return at = crossing(t[i - 1], v[i - 1], t[i], v[i], level), true;
        return false;
    };
    if (firstCrossing(0.1, m.rise10) && firstCrossing(0.9, m.rise90))
        m.riseTime = defined(m.rise90 - m.rise10);
    else
        m.riseTime = undefined(MetricState::NotReached);
    return m;
}

namespace {
// Why a value is missing, in the gender of the measure's name.
std::string reason(MetricState state, bool feminine) {
    const std::string notDefined = feminine ? "non définie" : "non défini";
    switch (state) {
    case MetricState::Defined:
        break;
    case MetricState::NoData:
        return notDefined + " (pas de réponse calculée)";
    case MetricState::Unstable:
        return notDefined + " (boucle instable)";
    case MetricState::Interrupted:
        return notDefined + " (simulation interrompue)";
    case MetricState::CoarseSampling:
        return notDefined + " (échantillonnage trop grossier)";
    case MetricState::ZeroFinalValue:
        return notDefined + " (valeur finale nulle)";
    case MetricState::NotReached:
        return feminine ? "non atteinte dans l'horizon" : "non atteint dans l'horizon";
    }
    return {};
}

std::string line(const char *name, const Metric &metric, bool feminine, const char *unit,
                 const NumberFormat &format) {
    std::string text = std::string(name) + " : ";
    if (metric.defined())
        return text + format(metric.value) + unit;
    return text + reason(metric.state, feminine);
}

// The peak is not reached but not known either: the response is still rising at the horizon.
std::string overshootLine(const Metric &metric, const NumberFormat &format) {
    if (metric.state == MetricState::NotReached)
        return "Dépassement : non déterminé dans l'horizon";
    return line("Dépassement", metric, false, " %", format);
}
} // namespace

std::vector<std::string> StepMetricLines(const StepMetrics &m, const NumberFormat &format) {
    // None of them has a meaning: one line says so, not five.
    if (m.finalValue.state == MetricState::Unstable)
        return {unstableMetricsLine};
    return {
        line("Valeur finale", m.finalValue, true, "", format),
        line("Erreur statique", m.staticError, true, "", format),
        overshootLine(m.overshoot, format),
        line("Temps de montée", m.riseTime, false, " s", format),
        line("Temps de réponse à 5 %", m.settlingTime, false, " s", format),
    };
}
