#pragma once

#include "Run.h"

#include <optional>

// The sweep's gain and phase at a pulsation between two of its points, linear in ln ω: where a
// chart marks the pulsation another chart points at. None outside the sweep or beside a gap.
struct SweepPoint {
    double gainDb, phaseDeg;
};

std::optional<SweepPoint> SweepPointAt(const FrequencySeries &sweep, double w);
