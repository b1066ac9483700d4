#pragma once

#include "NumberFormat.h"
#include "Polynomial.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// k·e^(−τ·s)/(1 + T·s)^n, the model a step response is read as.
struct LagModel {
    double k = 0.0;   // static gain
    double tau = 0.0; // delay τ, s, >= 0
    double T = 0.0;   // time constant, s, > 0
    int n = 1;        // equal lags
};

// A sampled response to a step of `amplitude` applied at t = 0, settled by its last sample,
// which stands for the final value. t increasing.
struct SampledResponse {
    std::span<const double> t, y;
    double amplitude = 1.0;
};

// Broïda: t₁ at 28 % and t₂ at 40 % of the final value, T = 5.5·(t₂ − t₁), τ = 2.8·t₁ − 1.8·t₂
// (taken as 0 when negative), n = 1. std::nullopt when the response has no final value, or
// does not cross those levels.
std::optional<LagModel> IdentifyBroida(const SampledResponse &r);

// The ratios Strejc's table holds, for n = 1 … 6: T_a/T, T_u/T and T_u/T_a.
struct StrejcRow {
    int n;
    double TaOverT, TuOverT, ratio;
};
inline constexpr StrejcRow strejcTable[] = {
    {1, 1.0, 0.0, 0.0},       {2, 2.718, 0.282, 0.104}, {3, 3.695, 0.805, 0.218},
    {4, 4.463, 1.425, 0.319}, {5, 5.119, 2.100, 0.410}, {6, 5.699, 2.811, 0.493},
};

// Strejc: the tangent at the inflection point (the steepest slope, refined between samples)
// cuts 0 at T_u and the final value at T_u + T_a, both counted from where the response leaves
// 0; n is the table's row just below T_u/T_a, T = T_a/(T_a/T), and the delay is where the
// response leaves 0 plus the surplus of T_u over n's own. std::nullopt as for Broïda,
// or when the response never rises towards its final value.
std::optional<LagModel> IdentifyStrejc(const SampledResponse &r);

// The model's response to the step, exact: k·A·(1 − e^(−x)·Σ_{i<n} x^i/i!), x = (t − τ)/T.
double ModelStepResponse(const LagModel &m, double amplitude, double t);

// The largest |y − model| over the samples.
double LargestGap(const LagModel &m, const SampledResponse &r);

// "2·e^(−1·s)/(1 + 5·s)", the power shown for n > 1 and the delay left out when zero.
std::string ModelFormula(const LagModel &m, const NumberFormat &format);

// Ziegler and Nichols' reaction-curve settings for this corrector, from the tangent at the
// inflection, which cuts 0 at L = τ + T_u and the final value T_a later (for n = 1, L = τ and
// T_a = T; for n lags, T_u and T_a from Strejc's table): K = T_a/(k·L) for P, 0.9·T_a/(k·L) and
// ωi = 1/(3.33·L) for PI, 1.2·T_a/(k·L), ωi = 1/(2·L) and ωd = 1/(0.5·L) for PID (0 for an
// action left out). std::nullopt when L is zero, or n is outside the table.
struct ReactionCurveSettings {
    double K = 0.0, wi = 0.0, wd = 0.0;
};
struct ReactionCurveRules {
    ReactionCurveSettings P, PI, PID;
};
std::optional<ReactionCurveRules> ZieglerNicholsReactionCurve(const LagModel &m);

// The plant's own response to a unit step, G = Gn/Gd with the corrector out of the loop, on the
// run's grid (the values at 0 twice, as the loop's): the same simulator as the loop's, its
// output read τ later between samples. std::nullopt when G is improper or its denominator zero.
// Throws FloatError (overflow) as the loop's run does, the samples so far left in `out`.
bool ComputePlantStepResponse(const Polynomial &Gn, const Polynomial &Gd, double delay, double Tmax,
                              double dt, std::vector<double> &t, std::vector<double> &y);

// A model against the plant it stands for, where the response it was read from may have been cut
// short: the largest |model − plant| between their unit-step responses over [0, horizon], the
// horizon long enough for the model to settle (at least Tmax, at most 5·Tmax), sampled as often
// as the run. std::nullopt when the plant's response cannot be computed.
struct PlantGap {
    double gap = 0.0;
    double horizon = 0.0; // s
};
std::optional<PlantGap> GapToPlant(const LagModel &m, const Polynomial &Gn, const Polynomial &Gd,
                                   double delay, double Tmax, double dt);

enum class IdentificationMethod { None, Broida, Strejc };

// The model a method reads from the plant's response, its curve on the same instants and its
// largest gap to the response.
struct IdentifiedModel {
    IdentificationMethod method = IdentificationMethod::None;
    std::optional<LagModel> model; // empty when the method could not read the response
    std::vector<double> y;         // the model's response at the response's instants
    double gap = 0.0;
};

// A response laid out as the run's (the values at 0 twice) is read from the step's edge on;
// the model's curve has an entry for every instant given.
IdentifiedModel Identify(IdentificationMethod method, const SampledResponse &response);

// The lines of a chart's block, short enough for a small window:
// "Broïda : 2·e^(−1.002·s)/(1 + 5.014·s)", "Écart maximal : 0.0052", then Ziegler and Nichols'
// reaction-curve settings under their heading, one line each, "P : K = 2.5",
// "PI : K = 2.25, ωi = 0.3"…; "Identification impossible (Broïda) : …" when the model could not
// be read. The blanks a line must not fold at are no-break spaces.
std::vector<std::string> IdentificationLines(const IdentifiedModel &m, const NumberFormat &format);
