#include "Requirements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::array<RequirementInfo, requirementCount> requirementInfo = {{
    {RequirementKind::Overshoot, "Dépassement", " %", false},
    {RequirementKind::RiseTime, "Temps de montée", " s", false},
    {RequirementKind::SettlingTime, "Temps de réponse à 5 %", " s", false},
    {RequirementKind::StaticError, "Erreur statique", "", false},
    {RequirementKind::Command, "Commande |U|", "", false},
    {RequirementKind::PhaseMargin, "Marge de phase", "°", true},
    {RequirementKind::GainMargin, "Marge de gain", " dB", true},
    {RequirementKind::DelayMargin, "Marge de retard", " s", true},
    {RequirementKind::Resonance, "Résonance Q", " dB", false},
    {RequirementKind::Damping, "Amortissement ζ des pôles", "", true},
    {RequirementKind::DecayRate, "Partie réelle des pôles", " s⁻¹", false},
    {RequirementKind::Deviation, "Écart dû à la perturbation", "", false},
    {RequirementKind::Recovery, "Retour à 5 % après la perturbation", " s", false},
}};

bool Requirements::any() const {
    return std::any_of(bound.begin(), bound.end(), [](const auto &b) { return b.has_value(); });
}

std::optional<std::string> CheckRequirement(RequirementKind kind, double v) {
    if (!std::isfinite(v))
        return "Valeur incorrecte : un nombre est attendu.";
    switch (kind) {
    case RequirementKind::Overshoot:
        if (v < 0.0)
            return "Le dépassement maximal ne peut pas être négatif.";
        break;
    case RequirementKind::RiseTime:
    case RequirementKind::SettlingTime:
    case RequirementKind::Recovery:
        if (v <= 0.0)
            return "Un temps maximal doit être strictement positif.";
        break;
    case RequirementKind::StaticError:
        if (v < 0.0)
            return "L'erreur statique maximale ne peut pas être négative.";
        break;
    case RequirementKind::Command:
    case RequirementKind::Deviation:
        if (v <= 0.0)
            return "Un écart maximal doit être strictement positif.";
        break;
    case RequirementKind::PhaseMargin:
        if (v < 0.0 || v > 180.0)
            return "La marge de phase minimale doit être comprise entre 0 et 180°.";
        break;
    case RequirementKind::GainMargin:
        if (v < 0.0)
            return "La marge de gain minimale ne peut pas être négative.";
        break;
    case RequirementKind::DelayMargin:
        if (v < 0.0)
            return "La marge de retard minimale ne peut pas être négative.";
        break;
    case RequirementKind::Resonance:
        break;
    case RequirementKind::Damping:
        if (v < 0.0 || v > 1.0)
            return "L'amortissement minimal ζ doit être compris entre 0 et 1.";
        break;
    case RequirementKind::DecayRate:
        if (v <= 0.0)
            return "Le taux de décroissance σ doit être strictement positif.";
        break;
    }
    return std::nullopt;
}

namespace {
const RequirementInfo &infoOf(RequirementKind kind) {
    return requirementInfo[std::size_t(kind)];
}

std::optional<double> metricValue(const Metric &m) {
    return m.defined() ? std::optional<double>(m.value) : std::nullopt;
}

std::optional<double> marginValue(const Margin &m) {
    if (m.state == MarginState::Infinite)
        return INFINITY;
    return m.state == MarginState::Defined ? std::optional<double>(m.value) : std::nullopt;
}

// The measure as compared with the bound; for the decay rate, the largest real part.
std::optional<double> measure(RequirementKind kind, const RunResult &r) {
    const Analysis &a = r.analysis;
    if (!a.available)
        return std::nullopt;
    const bool stable = a.poles.stability == Stability::Stable;
    const bool stepRan = r.output.timeRan && !(r.fault && r.fault->stage == RunStage::StepResponse);
    switch (kind) {
    case RequirementKind::Overshoot:
        return stable ? metricValue(a.step.overshoot) : std::nullopt;
    case RequirementKind::RiseTime:
        return stable ? metricValue(a.step.riseTime) : std::nullopt;
    case RequirementKind::SettlingTime:
        return stable ? metricValue(a.step.settlingTime) : std::nullopt;
    case RequirementKind::StaticError: {
        const auto e = stable ? metricValue(a.step.staticError) : std::nullopt;
        return e ? std::optional<double>(std::abs(*e)) : std::nullopt;
    }
    case RequirementKind::Command: {
        if (!stable || !stepRan)
            return std::nullopt;
        const std::vector<double> &u = r.output.loopRan ? r.output.loop.u : r.output.time.u;
        if (u.empty())
            return std::nullopt;
        double most = 0.0;
        for (double x : u)
            most = std::max(most, std::abs(x));
        return most;
    }
    case RequirementKind::PhaseMargin:
        return stable ? marginValue(a.margins.phaseMargin) : std::nullopt;
    case RequirementKind::GainMargin:
        return stable ? marginValue(a.margins.gainMargin) : std::nullopt;
    case RequirementKind::DelayMargin: {
        if (!stable)
            return std::nullopt;
        const StabilityMargins &m = a.margins;
        if (m.delay > 0.0)
            return marginValue(m.delayMargin);
        if (m.phaseMargin.state != MarginState::Defined)
            return marginValue(m.phaseMargin); // ∞ without a gain crossover
        // τ_m = PM/ω_c, the phase margin in radians, the least over the gain crossovers.
        double least = INFINITY;
        for (const Crossover &c : m.gainCrossovers)
            if (c.w > 0.0)
                least = std::min(least,
                                 std::remainder(c.margin, 360.0) * std::numbers::pi / 180.0 / c.w);
        return least;
    }
    case RequirementKind::Resonance:
        if (!stable || !(a.resonance.state == ResonanceState::Peak ||
                         a.resonance.state == ResonanceState::AtEdge))
            return std::nullopt;
        return a.resonance.gainDb;
    case RequirementKind::Damping:
    case RequirementKind::DecayRate: {
        if (a.poles.stability == Stability::NotAvailable || a.poles.poles.empty())
            return std::nullopt;
        double least = INFINITY, most = -INFINITY;
        for (const std::complex<double> &p : a.poles.poles) {
            const double magnitude = std::abs(p);
            // A pole at the origin does not decay: no damping at all.
            least = std::min(least, magnitude > 0.0 ? -p.real() / magnitude : 0.0);
            most = std::max(most, p.real());
        }
        return kind == RequirementKind::Damping ? least : most;
    }
    case RequirementKind::Deviation:
        if (!a.loopRan || !a.loop.disturbance.present || !stable)
            return std::nullopt;
        return std::abs(a.loop.disturbance.deviation);
    case RequirementKind::Recovery:
        if (!a.loopRan || !a.loop.disturbance.present || !stable)
            return std::nullopt;
        return metricValue(a.loop.disturbance.recovery);
    }
    return std::nullopt;
}

std::string numberText(double v, const NumberFormat &format) {
    return std::isinf(v) ? (v > 0 ? "∞" : "−∞") : format(v);
}
} // namespace

Verdict JudgeRequirement(RequirementKind kind, double bound, const RunResult &result,
                         double *value) {
    const std::optional<double> m = measure(kind, result);
    if (!m)
        return Verdict::NotMeasurable;
    if (value)
        *value = *m;
    // Rounding in the measures must not turn a value exactly at its bound into a failure.
    const double slack = 1e-9 * std::max(1.0, std::abs(bound));
    bool met;
    if (kind == RequirementKind::DecayRate)
        met = *m <= -bound + slack;
    else if (infoOf(kind).atLeast)
        met = *m >= bound - slack;
    else
        met = *m <= bound + slack;
    return met ? Verdict::Met : Verdict::NotMet;
}

std::string RequirementBoundText(RequirementKind kind, double bound, const NumberFormat &format) {
    const RequirementInfo &info = infoOf(kind);
    const double shown = kind == RequirementKind::DecayRate ? -bound : bound;
    return std::string(info.label) + (info.atLeast ? " ≥ " : " ≤ ") + numberText(shown, format) +
           info.unit;
}

std::vector<RequirementLine> RequirementLines(const Requirements &requirements,
                                              const RunResult &result, const NumberFormat &format) {
    std::vector<RequirementLine> lines;
    for (const RequirementInfo &info : requirementInfo) {
        const std::optional<double> &bound = requirements[info.kind];
        if (!bound)
            continue;
        RequirementLine line{info.kind, Verdict::NotMeasurable, 0.0, {}};
        line.verdict = JudgeRequirement(info.kind, *bound, result, &line.value);
        line.text = RequirementBoundText(info.kind, *bound, format) + " : ";
        if (line.verdict == Verdict::NotMeasurable)
            line.text += notMeasurableText;
        else
            line.text += numberText(line.value, format) + info.unit +
                         (line.verdict == Verdict::Met ? " ✓" : " ✗");
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<TemplateBox> StepTemplate(const Requirements &r, double until) {
    const std::optional<double> &D = r[RequirementKind::Overshoot];
    const std::optional<double> &tr = r[RequirementKind::RiseTime];
    const std::optional<double> &t5 = r[RequirementKind::SettlingTime];
    // Where the limits change, then on each interval the lowest ceiling and the highest floor.
    std::vector<double> at{0.0, until};
    for (const std::optional<double> &t : {tr, t5})
        if (t && *t < until)
            at.push_back(*t);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<TemplateBox> boxes;
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        const double from = at[i], to = at[i + 1];
        double ceiling = INFINITY, floor = -INFINITY;
        if (D)
            ceiling = 1.0 + *D / 100.0;
        if (t5 && from >= *t5)
            ceiling = std::min(ceiling, 1.05), floor = 0.95;
        if (tr && from >= *tr)
            floor = std::max(floor, 0.9);
        if (std::isfinite(ceiling))
            boxes.push_back({from, to, ceiling, INFINITY});
        if (std::isfinite(floor))
            boxes.push_back({from, to, -INFINITY, floor});
    }
    return boxes;
}

std::vector<TemplateBox> CommandTemplate(const Requirements &r) {
    const std::optional<double> &most = r[RequirementKind::Command];
    if (!most)
        return {};
    return {{0.0, INFINITY, *most, INFINITY}, {0.0, INFINITY, -INFINITY, -*most}};
}

std::vector<TemplateBox> DisturbanceTemplate(const Requirements &r, double time, double baseline) {
    const std::optional<double> &deviation = r[RequirementKind::Deviation];
    const std::optional<double> &recovery = r[RequirementKind::Recovery];
    const double band = 0.05 * std::abs(baseline);
    const bool banded = recovery && band > 0.0;
    std::vector<TemplateBox> boxes;
    const auto add = [&](double from, double to, double halfWidth) {
        boxes.push_back({from, to, baseline + halfWidth, INFINITY});
        boxes.push_back({from, to, -INFINITY, baseline - halfWidth});
    };
    const double backAt = banded ? time + *recovery : INFINITY;
    if (deviation)
        add(time, backAt, *deviation);
    if (banded)
        add(backAt, INFINITY, deviation ? std::min(*deviation, band) : band);
    return boxes;
}
