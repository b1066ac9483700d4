#pragma once

#include "NumberFormat.h"
#include "RunResult.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// What an exercise may ask of the loop ("cahier des charges"), each bound optional.
enum class RequirementKind {
    Overshoot,    // %, at most
    RiseTime,     // s, 10–90 %, at most
    SettlingTime, // s, 5 %, at most
    StaticError,  // |1 − final value|, at most
    Command,      // max |U| over the run, at most
    PhaseMargin,  // °, at least
    GainMargin,   // dB, at least
    DelayMargin,  // s, at least: PM/ω_c, the least over the gain crossovers
    Resonance,    // Q in dB, at most
    Damping,      // ζ of every closed-loop pole, at least
    DecayRate,    // σ: every closed-loop pole has Re λ ≤ −σ
    Deviation,    // |Y − baseline| after the load disturbance, at most
    Recovery,     // s, back within 5 % after the disturbance, at most
};
inline constexpr std::size_t requirementCount = 13;

struct RequirementInfo {
    RequirementKind kind;
    const char *label; // "Dépassement"
    const char *unit;  // after the number: " %", " s", "°", "" …
    bool atLeast;      // a minimum (the margins, ζ, σ); otherwise a maximum
};

// In the order the checklist shows them.
extern const std::array<RequirementInfo, requirementCount> requirementInfo;

struct Requirements {
    std::array<std::optional<double>, requirementCount> bound;

    std::optional<double> &operator[](RequirementKind k) { return bound[std::size_t(k)]; }
    const std::optional<double> &operator[](RequirementKind k) const {
        return bound[std::size_t(k)];
    }
    bool any() const;
    bool operator==(const Requirements &) const = default;
};

// Why `value` cannot bound `kind` (a negative overshoot, ζ outside [0, 1], a time ≤ 0…), in
// French; nothing when it can.
std::optional<std::string> CheckRequirement(RequirementKind kind, double value);

enum class Verdict { Met, NotMet, NotMeasurable };

struct RequirementLine {
    RequirementKind kind;
    Verdict verdict = Verdict::NotMeasurable;
    double value = 0.0; // the measure now, when measurable (may be infinite: a margin "∞")
    std::string text;   // "Dépassement ≤ 10 % : 8,3 % ✓"
};

inline constexpr char notMeasurableText[] = "Non mesurable";
inline constexpr char allMetText[] = "Cahier des charges respecté";

// The measure a requirement is judged on, from what the run already measured: the step measures
// and |U| need a stable loop and a step response, the margins and Q a stable loop, the poles only
// their roots, the disturbance's two a loop-level run in which it acts. A value exactly at its
// bound meets it.
Verdict JudgeRequirement(RequirementKind kind, double bound, const RunResult &result,
                         double *value = nullptr);

// One line for each bound set, in the checklist's order.
std::vector<RequirementLine> RequirementLines(const Requirements &requirements,
                                              const RunResult &result, const NumberFormat &format);

// "Dépassement ≤ 10 %": the bound alone, as the editor lists it.
std::string RequirementBoundText(RequirementKind kind, double bound, const NumberFormat &format);

// A forbidden region of the step chart, in its units (s, Y); ±∞ for an unbounded side.
struct TemplateBox {
    double t0, t1, y0, y1;
    bool operator==(const TemplateBox &) const = default;
};

// The step template about the set-point 1, as boxes that do not overlap: above 1 + overshoot,
// below 0.9 once the rise time is over, outside the ±5 % band after the settling time. It ends
// at `until`, where a load disturbance starts acting: the step measures stop there.
std::vector<TemplateBox> StepTemplate(const Requirements &requirements,
                                      double until = std::numeric_limits<double>::infinity());

// |U| ≤ U max: above U max and below −U max, over the whole run.
std::vector<TemplateBox> CommandTemplate(const Requirements &requirements);

// After the load disturbance acts at `time`, about Y's value just before it (`baseline`), as
// boxes that do not overlap: farther than the largest deviation, then outside its ±5 % once the
// recovery time is over (no such band about a baseline of 0, where the recovery is not defined).
std::vector<TemplateBox> DisturbanceTemplate(const Requirements &requirements, double time,
                                             double baseline);
