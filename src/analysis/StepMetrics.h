#pragma once

#include "NumberFormat.h"
#include "Poles.h"
#include "Run.h"

#include <string>
#include <vector>

enum class MetricState {
    Defined,
    NoData,         // no step response in this run
    Unstable,       // an unstable loop has no final value to measure against
    Interrupted,    // the run stopped before the horizon (a sample left the double range)
    CoarseSampling, // the samples diverge for a numerical reason (SamplingCheck)
    ZeroFinalValue, // the relative measures divide by the final value
    NotReached,     // the response does not get there within the horizon
};

struct Metric {
    MetricState state = MetricState::NoData;
    double value = 0.0;
    bool defined() const { return state == MetricState::Defined; }
};

// Measures of the unit-step response. The final value is the closed loop's static gain
// Ps(0)/Qs(0), exact, so that a loop with integral action shows a static error of exactly 0
// whatever the horizon; the time measures come from the samples, relative to that value.
struct StepMetrics {
    Metric finalValue;
    Metric staticError;  // 1 − final value
    Metric overshoot;    // %, above the final value (0 when the response never exceeds it)
    Metric riseTime;     // s, from 10 % to 90 % of the final value, first crossings
    Metric settlingTime; // s, the response stays within ±5 % of the final value afterwards

    // For markers on the chart, valid with the metric they belong to.
    double peakTime = 0.0, peakValue = 0.0; // the highest excursion, refined between samples
    double rise10 = 0.0, rise90 = 0.0;      // the two crossings of the rise time
};

// `series` is the run's step response (the sample at index 0 precedes the step), `Tmax` the
// horizon it was computed for: a series that ends before it was interrupted. When the poles are
// not available the last sample stands in for the final value.
StepMetrics ComputeStepMetrics(const TimeSeries &series, double Tmax, const ClosedLoopPoles &poles,
                               bool coarseSampling);

// "Valeur finale", "Erreur statique", "Dépassement", "Temps de montée", "Temps de réponse à 5 %",
// one line each, with the reason where a value is not defined; for an unstable loop the one
// line below.
inline constexpr char unstableMetricsLine[] = "Mesures : non définies (boucle instable)";
std::vector<std::string> StepMetricLines(const StepMetrics &metrics, const NumberFormat &format);
