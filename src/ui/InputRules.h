#pragma once

#include "Run.h"

#include <QString>

#include <optional>

// The checks a typed setting passes, in one place for the options dialog and the exercise files.
// Each gives the refusal's message, or nothing when the value is accepted. Conditions are
// written so that a NaN fails them too.

// Most periods Tmax/dt of one run. A run is synchronous: at this count it still ends, charts
// repainted, in about a quarter of a second, and its series take under 100 MB.
inline constexpr long long MaxRunSamples = 1'000'000;

std::optional<QString> CheckPointCount(long long count);
std::optional<QString> CheckWmin(double wmin);
std::optional<QString> CheckWmax(double wmin, double wmax);
std::optional<QString> CheckTmax(double Tmax);
std::optional<QString> CheckDt(double dt);
// The pair Tmax, dt within the sample-count bound; the refusal goes to the period.
std::optional<QString> CheckSampleCount(double Tmax, double dt);
