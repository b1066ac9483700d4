#pragma once

#include "Run.h"
#include "RunBudget.h"

#include <QString>

#include <optional>

// The checks a typed setting passes, in one place for the options dialog and the exercise files.
// Each gives the refusal's message, or nothing when the value is accepted. Conditions are
// written so that a NaN fails them too.

std::optional<QString> CheckPointCount(long long count);
std::optional<QString> CheckWmin(double wmin);
std::optional<QString> CheckWmax(double wmin, double wmax);
std::optional<QString> CheckTmax(double Tmax);
// The plant's delay τ, s: 0 (none) up to maxDelay.
std::optional<QString> CheckDelay(double delay);
std::optional<QString> CheckDt(double dt);
// The pair Tmax, dt within the sample-count bound; the refusal goes to the period.
std::optional<QString> CheckSampleCount(double Tmax, double dt);
// The pair Tmax, dt within the work bound for a plant denominator of `denominatorCount`
// coefficients (settings changed under a plant); the refusal goes to the period.
std::optional<QString> CheckRunWork(double Tmax, double dt, int denominatorCount);
// The same for a new plant under the settings.
std::optional<QString> CheckPlantWork(double Tmax, double dt, int denominatorCount);

// The loop-level run's settings, each as the window and the files check it.
std::optional<QString> CheckLimits(double uMin, double uMax);
std::optional<QString> CheckNoiseSigma(double sigma);
std::optional<QString> CheckDisturbanceTime(double time, double Tmax);
std::optional<QString> CheckTrackingTime(double Tt);
// A value with no other rule: finite.
std::optional<QString> CheckFinite(double value);
// The runs of the plant alone each action adds, as many samples each as the loop's: its own
// response while the step chart shows it, and under a hidden plant that response again, which
// checks an identified model against the plant.
int PlantRuns(bool plantAlone, bool hiddenPlant);
// Every run of the same samples an action computes, within the work bound: the step response;
// with a realism setting on, or a ramp or parabola for a set point, the loop-level simulation
// beside it; then `plantRuns`.
std::optional<QString> CheckLoopWork(const LoopRealism &realism, int plantRuns, double Tmax,
                                     double dt, int denominatorCount);
// Every rule above, in the window's order.
std::optional<QString> CheckRealism(const LoopRealism &realism, int plantRuns, double Tmax,
                                    double dt, int denominatorCount);
