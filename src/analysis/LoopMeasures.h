#pragma once

#include "NumberFormat.h"
#include "SimLoop.h"
#include "StepMetrics.h"

#include <string>
#include <vector>

// Where the actuator delivered less than the corrector asked: first and last sample times.
struct SaturationInterval {
    double from = 0.0, to = 0.0;
};

// The load disturbance's effect on Y, against Y's value just before it acts.
struct DisturbanceMeasures {
    bool present = false;   // a disturbance acts within the run, after t = 0
    double time = 0.0;      // the first sample it acts at
    double baseline = 0.0;  // Y at the sample before
    double deviation = 0.0; // the largest Y − baseline in magnitude, with its sign
    double peakTime = 0.0;
    // s after `time`, until Y stays within 5 % of the baseline for good.
    Metric recovery;
};

struct LoopMeasures {
    std::vector<SaturationInterval> saturation;
    DisturbanceMeasures disturbance;
};

LoopMeasures ComputeLoopMeasures(const LoopSeries &series, const LoopRealism &realism);

// The set-point step alone: the samples before the disturbance acts (all of them without one),
// as a step response for the step measures.
TimeSeries SetPointPart(const LoopSeries &series, const LoopRealism &realism);

// The index of the first sample the disturbance acts at; series.size() when it never does.
std::size_t FirstDisturbedSample(const LoopSeries &series, const LoopRealism &realism);

// The intervals shown one a line, this many at most.
inline constexpr std::size_t shownSaturationIntervals = 3;

// "Saturation de t₁ à t₂ s" for each interval, then the disturbance's largest deviation of Y
// and the time Y takes, after it acts, to come back within 5 % of its value before.
std::vector<std::string> LoopMeasureLines(const LoopMeasures &measures, const NumberFormat &format);
