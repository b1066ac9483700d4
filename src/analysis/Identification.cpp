#include "Identification.h"

#include "FloatError.h"
#include "Loop.h"
#include "Run.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// The final value, when the last sample is one. A response that still speeds up over the last
// tenth of the horizon, more than by a trifle, has none: it diverges, or has not reached its
// inflection yet. One cut while it slows down, however early, is read at its last sample.
std::optional<double> FinalValue(const SampledResponse &r) {
    if (r.t.size() < 3 || r.t.size() != r.y.size() || !(r.amplitude != 0) ||
        !std::isfinite(r.amplitude))
        return std::nullopt;
    const double last = r.y.back();
    if (!std::isfinite(last) || last == 0)
        return std::nullopt;
    const std::size_t n = r.y.size(), tenth = n / 10;
    if (tenth > 0) {
        const double lastTenth = last - r.y[n - 1 - tenth];
        const double tenthBefore = r.y[n - 1 - tenth] - r.y[n - 1 - 2 * tenth];
        if (std::abs(lastTenth) > std::abs(tenthBefore) &&
            std::abs(lastTenth) > 0.01 * std::abs(last))
            return std::nullopt;
    }
    return last;
}

// The first time y/y∞ reaches `level`, between samples.
std::optional<double> Crossing(const SampledResponse &r, double final, double level) {
    for (std::size_t i = 1; i < r.y.size(); ++i) {
        const double a = r.y[i - 1] / final, b = r.y[i] / final;
        if (a < level && b >= level)
            return r.t[i - 1] + (level - a) / (b - a) * (r.t[i] - r.t[i - 1]);
    }
    return std::nullopt;
}
// Below this fraction of the final value a sample is the response not started yet.
constexpr double visiblyZero = 1e-9;
} // namespace

std::optional<LagModel> IdentifyBroida(const SampledResponse &r) {
    const auto final = FinalValue(r);
    if (!final)
        return std::nullopt;
    const auto t1 = Crossing(r, *final, 0.28), t2 = Crossing(r, *final, 0.40);
    if (!t1 || !t2 || !(*t2 > *t1))
        return std::nullopt;
    LagModel m;
    m.k = *final / r.amplitude;
    m.T = 5.5 * (*t2 - *t1);
    m.tau = std::max(0.0, 2.8 * *t1 - 1.8 * *t2);
    return m;
}

std::optional<LagModel> IdentifyStrejc(const SampledResponse &r) {
    const auto final = FinalValue(r);
    if (!final)
        return std::nullopt;
    // The steepest slope of y/y∞ between samples, then a parabola through it and its
    // neighbours for the inflection between them.
    const std::size_t n = r.y.size();
    std::size_t best = 0;
    double bestSlope = 0;
    const auto slope = [&](std::size_t i) {
        return (r.y[i + 1] - r.y[i]) / *final / (r.t[i + 1] - r.t[i]);
    };
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (slope(i) > bestSlope)
            bestSlope = slope(i), best = i;
    if (!(bestSlope > 0) || !std::isfinite(bestSlope))
        return std::nullopt;
    double tMid = 0.5 * (r.t[best] + r.t[best + 1]);
    double yMid = 0.5 * (r.y[best] + r.y[best + 1]) / *final;
    if (best > 0 && best + 2 < n) {
        const double s0 = slope(best - 1), s1 = bestSlope, s2 = slope(best + 1);
        const double curvature = s0 - 2 * s1 + s2;
        if (curvature < 0) {
            // On a uniform grid the vertex lies `shift` intervals from the middle of `best`.
            const double shift = std::clamp(0.5 * (s0 - s2) / curvature, -0.5, 0.5);
            const double h = r.t[best + 1] - r.t[best];
            bestSlope = s1 + 0.5 * (s2 - s0) * shift + 0.5 * curvature * shift * shift;
            tMid += shift * h;
            // y at the vertex: the parabola of slopes integrated from the middle.
            yMid += h * shift * (s1 + 0.25 * (s2 - s0) * shift + curvature * shift * shift / 6);
        }
    }
    // The delay the response shows, where it leaves 0, is set apart first: left in T_u it
    // would read as more lags.
    double start = 0;
    for (std::size_t i = 1; i < n && std::abs(r.y[i] / *final) <= visiblyZero; ++i)
        start = r.t[i];
    const double Ta = 1 / bestSlope;
    const double Tu = tMid - yMid / bestSlope - start;
    const double ratio = Tu / Ta;
    // Exact n lags give the table's own ratio: a rounding either side must not drop a row.
    constexpr double rowTolerance = 0.005;
    const StrejcRow *row = &strejcTable[0];
    for (const StrejcRow &candidate : strejcTable)
        if (candidate.ratio <= ratio + rowTolerance)
            row = &candidate;
    LagModel m;
    m.k = *final / r.amplitude;
    m.n = row->n;
    m.T = Ta / row->TaOverT;
    m.tau = start + std::max(0.0, Tu - row->TuOverT * m.T);
    return m;
}

double ModelStepResponse(const LagModel &m, double amplitude, double t) {
    if (t <= m.tau)
        return 0.0;
    const double x = (t - m.tau) / m.T;
    double term = 1, sum = 1;
    for (int i = 1; i < m.n; ++i)
        term *= x / i, sum += term;
    return m.k * amplitude * (1 - std::exp(-x) * sum);
}

double LargestGap(const LagModel &m, const SampledResponse &r) {
    double gap = 0;
    for (std::size_t i = 0; i < r.t.size() && i < r.y.size(); ++i)
        gap = std::max(gap, std::abs(r.y[i] - ModelStepResponse(m, r.amplitude, r.t[i])));
    return gap;
}

std::string ModelFormula(const LagModel &m, const NumberFormat &format) {
    // Appended piece by piece: GCC 12 warns, wrongly, on a literal + a temporary string.
    std::string text = format(m.k);
    if (m.tau > 0)
        text.append("·e^(−").append(format(m.tau)).append("·s)");
    text.append("/(1 + ").append(format(m.T)).append("·s)");
    if (m.n > 1)
        text.append("^").append(std::to_string(m.n));
    return text;
}

std::optional<ReactionCurveRules> ZieglerNicholsReactionCurve(const LagModel &m) {
    // The rules read the tangent at the inflection: for n lags it cuts 0 T_u after the delay
    // and rises over T_a, the table's multiples of T; one lag is its own tangent.
    const auto row = std::find_if(std::begin(strejcTable), std::end(strejcTable),
                                  [&](const StrejcRow &r) { return r.n == m.n; });
    if (row == std::end(strejcTable) || !(m.k != 0) || !(m.T > 0))
        return std::nullopt;
    const double delay = m.tau + row->TuOverT * m.T, rise = row->TaOverT * m.T;
    if (!(delay > 0))
        return std::nullopt;
    const double base = rise / (m.k * delay);
    ReactionCurveRules rules;
    rules.P = {base, 0, 0};
    rules.PI = {0.9 * base, 1 / (3.33 * delay), 0};
    rules.PID = {1.2 * base, 1 / (2 * delay), 1 / (0.5 * delay)};
    return rules;
}

bool ComputePlantStepResponse(const Polynomial &Gn, const Polynomial &Gd, double delay, double Tmax,
                              double dt, std::vector<double> &t, std::vector<double> &y) {
    t.clear();
    y.clear();
    int nd = Gd.count, nn = Gn.count;
    while (nd > 0 && Gd[nd - 1] == 0.0)
        --nd;
    while (nn > 0 && Gn[nn - 1] == 0.0)
        --nn;
    if (nd < 1 || nn > nd)
        return false;
    const double lead = Gd[nd - 1];
    // Y/R = Gn/Gd, and U/R = Gd/Gd = 1: the input itself.
    ClosedLoop plant{Polynomial(std::max(nn, 1)), Polynomial(nd), Polynomial(nd)};
    for (int k = 0; k < nn; ++k)
        plant.P[k] = Gn[k] / lead;
    for (int k = 0; k < nd; ++k)
        plant.Q[k] = plant.M[k] = Gd[k] / lead;
    TimeSeries own;
    try {
        ComputeStepResponse(plant, Tmax, dt, own);
    } catch (const FloatError &) {
        t = own.t, y = own.y;
        throw;
    }
    t = own.t;
    y.resize(own.y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double at = own.t[i] - delay;
        if (i == 0 || at < 0.0 || own.y.size() < 3) {
            y[i] = delay > 0.0 ? 0.0 : own.y[i];
            continue;
        }
        // The samples after the doubled one at 0 are dt apart.
        const double position = at / dt;
        const std::size_t k = std::min(std::size_t(position), own.y.size() - 3);
        const double f = position - double(k);
        y[i] = own.y[k + 1] + f * (own.y[k + 2] - own.y[k + 1]);
    }
    return true;
}

std::optional<PlantGap> GapToPlant(const LagModel &m, const Polynomial &Gn, const Polynomial &Gd,
                                   double delay, double Tmax, double dt) {
    // (1 + T·s)^−n is within 0.1 % of its final value by n + 3·√n + 4 time constants.
    const double settled = m.tau + m.T * (m.n + 3.0 * std::sqrt(double(m.n)) + 4.0);
    const double horizon = std::clamp(settled, Tmax, 5.0 * Tmax);
    const double step = dt * horizon / Tmax; // as many samples as the run: its cost, no more
    std::vector<double> t, y;
    try {
        if (!ComputePlantStepResponse(Gn, Gd, delay, horizon, step, t, y))
            return std::nullopt;
    } catch (const FloatError &) {
        return std::nullopt; // a plant that diverges: no finite gap to show
    }
    PlantGap out{0.0, horizon};
    for (std::size_t i = 0; i < t.size(); ++i)
        out.gap = std::max(out.gap, std::fabs(y[i] - ModelStepResponse(m, 1.0, t[i])));
    if (!std::isfinite(out.gap))
        return std::nullopt;
    return out;
}

IdentifiedModel Identify(IdentificationMethod method, const SampledResponse &response) {
    IdentifiedModel m;
    m.method = method;
    // The run's values at 0 come twice, before and after the step's edge: the methods read
    // the response from the edge on.
    SampledResponse read = response;
    if (read.t.size() > 1 && read.y.size() == read.t.size() && read.t[0] == read.t[1])
        read.t = read.t.subspan(1), read.y = read.y.subspan(1);
    if (method == IdentificationMethod::Broida)
        m.model = IdentifyBroida(read);
    else if (method == IdentificationMethod::Strejc)
        m.model = IdentifyStrejc(read);
    if (!m.model)
        return m;
    m.y.reserve(response.t.size());
    for (const double t : response.t)
        m.y.push_back(ModelStepResponse(*m.model, response.amplitude, t));
    m.gap = LargestGap(*m.model, read);
    return m;
}

namespace {
// A block too narrow for a line folds it at its blanks: the formula and each "name = value"
// stay whole, and no colon begins a row.
const std::string unbroken = "\u00A0";

std::string Unbroken(std::string text) {
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
        text.replace(at, 1, unbroken);
    return text;
}

std::string Setting(const char *name, double value, const NumberFormat &format) {
    return name + unbroken + "=" + unbroken + format(value);
}
} // namespace

std::vector<std::string> IdentificationLines(const IdentifiedModel &m, const NumberFormat &format) {
    if (m.method == IdentificationMethod::None)
        return {};
    const std::string name = m.method == IdentificationMethod::Broida ? "Broïda" : "Strejc";
    const std::string colon = unbroken + ": ";
    if (!m.model)
        return {"Identification impossible (" + name + ")" + colon +
                "réponse sans valeur finale lisible"};
    std::vector<std::string> lines{name + colon + Unbroken(ModelFormula(*m.model, format)),
                                   "Écart maximal" + colon + format(m.gap)};
    if (const auto z = ZieglerNicholsReactionCurve(*m.model)) {
        lines.push_back("Ziegler–Nichols en boucle ouverte" + unbroken + ":");
        lines.push_back("P" + colon + Setting("K", z->P.K, format));
        lines.push_back("PI" + colon + Setting("K", z->PI.K, format) + ", " +
                        Setting("ωi", z->PI.wi, format));
        lines.push_back("PID" + colon + Setting("K", z->PID.K, format) + ", " +
                        Setting("ωi", z->PID.wi, format) + ", " + Setting("ωd", z->PID.wd, format));
    }
    return lines;
}
