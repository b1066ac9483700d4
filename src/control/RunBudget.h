#pragma once

// What one run may cost. A run is synchronous and follows every slider move: these bounds keep
// each action interactive (about half a second at most) whatever settings and plant are
// accepted. The cost of a run grows with its samples, Tmax/dt periods, times the plant's
// order + 1, the coefficients of its denominator.

// Most periods Tmax/dt: the series of 10⁶ samples already take about 100 MB.
inline constexpr long long MaxRunSamples = 1'000'000;

// Most samples × (order + 1).
inline constexpr long long MaxRunWork = 11'000'000;

// Most coefficients of a plant denominator, whatever the samples: far beyond any plant a lesson
// needs, and below the simulator's own limit (it counts its states in 16 bits). Past it, the
// teaching aids' analysis alone would take a quarter of a second.
inline constexpr int MaxDenominatorCount = 10'000;

// Tmax/dt within MaxRunSamples.
bool WithinSampleBound(double Tmax, double dt);

// Tmax/dt × denominatorCount within MaxRunWork, and denominatorCount within
// MaxDenominatorCount.
bool WithinWorkBound(double Tmax, double dt, int denominatorCount);

// The most coefficients a denominator may have for Tmax/dt periods.
int MaxDenominatorCountFor(double Tmax, double dt);

// The most periods Tmax/dt for a denominator of `denominatorCount` coefficients.
double MaxRunSamplesFor(int denominatorCount);
