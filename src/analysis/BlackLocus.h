#pragma once

#include "Loop.h"
#include "Margins.h"
#include "Run.h"

#include <cstddef>
#include <optional>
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

// Behind a delay the locus winds on without end, ever lower: fitted whole, the view spans
// thousands of degrees and the critical point sits in a corner. The automatic view then ends
// the phase axis one turn left of the leftmost point the margins are read at (a gain crossover,
// the gain margin's phase crossover, or the critical point), and fits the gain axis to the locus
// inside, the critical point included. None without a delay, or when the whole locus is inside.
struct BlackView {
    double phaseLow, phaseHigh, gainLow, gainHigh;
};
std::optional<BlackView> DelayedBlackView(const FrequencySeries &sweep,
                                          const StabilityMargins &margins);
