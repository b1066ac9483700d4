#pragma once

#include "Loop.h"
#include "Run.h"

#include <cstddef>
#include <vector>

// The Black locus drawn as a line through the sweep's dots. Between two dots the locus can move
// far (a lightly damped resonance turns the phase by 180° within a few grid steps): the line
// takes more pulsations there, halving an interval while its step exceeds a fraction of the
// locus' extent. Every dot of the sweep is on it, unchanged; a point that is not finite breaks it.
inline constexpr double locusStepFraction = 1.0 / 150; // of the extent in phase and in gain
inline constexpr int locusHalvings = 12;               // per grid interval at most
inline constexpr std::size_t maxLocusPoints = 20000;

// Phases continue the sweep's branch.
FrequencySeries RefinedLocus(const OpenLoop &loop, const FrequencySeries &sweep);

// A point of the locus labelled with its pulsation.
struct LocusMark {
    double w, phase, gain;
};

// The powers of ten within the locus' pulsations, placed on it by interpolation in ln ω.
std::vector<LocusMark> DecadeMarks(const FrequencySeries &locus);
