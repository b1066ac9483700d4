#pragma once

#include "Loop.h"
#include "Run.h"

// How far the RK4 samples of a step response lie from the exact samples of the same loop.
//
// The input is 1 from t = 0 on, so the exact state at the sample times follows
// x_{k+1} = Φ·x_k + Γ with Φ = e^{A·dt} and Γ = ∫₀^dt e^{A·τ}·B dτ, both read off the exponential
// of the augmented matrix [A B; 0 0]·dt. Each gap is the largest |RK4 − exact| over the compared
// samples, divided by the range (max − min) of the exact signal there: a curve that is visibly
// off, whatever its scale.
//
// Comparing costs order² per sample: the first `accuracyPrefix` samples are compared one by one
// (a fast mode's error is there), then at most `accuracyPrefix` more at an even stride to the
// end of the series (a slow mode's error builds up along it).
struct StepAccuracy {
    bool checked = false;    // false for an order above accuracyMostOrder, or no samples
    double outputGap = 0.0;  // of Y, relative to its range
    double commandGap = 0.0; // of U, relative to its range
    // A gap above accuracyTolerance: the curves drawn are not the loop's response.
    bool insufficient = false;
};

inline constexpr double accuracyTolerance = 0.01; // 1 % of the signal's range
inline constexpr int accuracyPrefix = 128;
inline constexpr int accuracyMostOrder = 32; // closed-loop order; above it nothing is checked

// `series` as ComputeStepResponse leaves it from `loop` at period dt: entry 0 is the value at 0
// before the step, entry 1 + k the value at k·dt. A series cut short by an overflow is compared
// as far as it goes.
StepAccuracy CheckStepAccuracy(const ClosedLoop &loop, double dt, const TimeSeries &series);
