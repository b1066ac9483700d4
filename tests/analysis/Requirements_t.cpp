#include "Requirements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
using K = RequirementKind;

// Loops whose measures are known by hand.
struct Loop {
    Polynomial Gn, Gd; // ascending
    double K;
    LoopRealism realism{};
    bool time = true;
};

// 1/(s(s + 1)) under a gain: T = K/(s² + s + K), ζ = 1/(2√K), ωn = √K.
// K = 1: ζ = 0.5, poles −0.5 ± j·0.866, overshoot 100·exp(−π/√3) = 16.30 %, static error 0, and
// |U| is largest at the step, K·1.
const Loop halfDamped{{1}, {0, 1, 1}, 1.0};
// K = √2: |L(j1)| = 1 and the phase −90° − atan(1): the phase margin is 45° exactly, and the
// phase never reaches −180°, so the gain margin is infinite.
const Loop fortyFive{{1}, {0, 1, 1}, std::sqrt(2.0)};
// 1/((s − 1)(s + 2)) under K = 1: a closed-loop pole at (−1 + √13)/2 ≈ 1.30.
const Loop unstable{{1}, {-2, 1, 1}, 1.0};
// The half-damped loop with a load step of 0.5 at t = 10 s: without integral action Y settles
// 0.5 below where it was (1/(s² + s + 1) at s = 0) and never comes back.
const Loop loaded{{1}, {0, 1, 1}, 1.0, LoopRealism{0.5, 10.0}};
const Loop noStep{{1}, {0, 1, 1}, 1.0, {}, false};

RunResult RunLoop(const Loop &loop) {
    RunRequest request;
    RunInput &in = request.run;
    in.K = loop.K;
    in.Gn = &loop.Gn, in.Gd = &loop.Gd;
    in.timeWanted = loop.time;
    in.frequencyWanted = true;
    in.realism = loop.realism;
    return RunAndAnalyse(request);
}

struct Case {
    const char *name;
    const Loop *loop;
    RequirementKind kind;
    double bound;
    Verdict verdict;
};

class Verdicts : public testing::TestWithParam<Case> {};

TEST_P(Verdicts, JudgeTheLoopsMeasures) {
    const Case &c = GetParam();
    EXPECT_EQ(JudgeRequirement(c.kind, c.bound, RunLoop(*c.loop)), c.verdict);
}

constexpr Verdict met = Verdict::Met, notMet = Verdict::NotMet,
                  unmeasurable = Verdict::NotMeasurable;

INSTANTIATE_TEST_SUITE_P(
    HandDerived, Verdicts,
    testing::Values(Case{"OvershootJustUnder", &halfDamped, K::Overshoot, 16.35, met},
                    Case{"OvershootJustOver", &halfDamped, K::Overshoot, 16.25, notMet},
                    Case{"NoStaticErrorExactly", &halfDamped, K::StaticError, 0.0, met},
                    Case{"CommandExactlyAtItsPeak", &halfDamped, K::Command, 1.0, met},
                    Case{"CommandJustBelowItsPeak", &halfDamped, K::Command, 0.99, notMet},
                    Case{"DampingExactlyAt", &halfDamped, K::Damping, 0.5, met},
                    Case{"DampingJustAbove", &halfDamped, K::Damping, 0.51, notMet},
                    Case{"DecayExactlyAt", &halfDamped, K::DecayRate, 0.5, met},
                    Case{"DecayTooFast", &halfDamped, K::DecayRate, 0.6, notMet},
                    Case{"PhaseMarginExactlyAt", &fortyFive, K::PhaseMargin, 45.0, met},
                    Case{"PhaseMarginJustAbove", &fortyFive, K::PhaseMargin, 45.01, notMet},
                    // τ_m = PM/ω_c = (π/4)/1 s.
                    Case{"DelayMarginJustUnder", &fortyFive, K::DelayMargin, 0.785, met},
                    Case{"DelayMarginJustOver", &fortyFive, K::DelayMargin, 0.786, notMet},
                    Case{"GainMarginInfinite", &fortyFive, K::GainMargin, 60.0, met},
                    Case{"UnstableOvershoot", &unstable, K::Overshoot, 1000.0, unmeasurable},
                    Case{"UnstableSettling", &unstable, K::SettlingTime, 1e6, unmeasurable},
                    Case{"UnstableCommand", &unstable, K::Command, 1e6, unmeasurable},
                    Case{"UnstablePhaseMargin", &unstable, K::PhaseMargin, 0.0, unmeasurable},
                    Case{"UnstablePolesStillJudged", &unstable, K::DecayRate, 0.1, notMet},
                    Case{"NoStepResponse", &noStep, K::Overshoot, 50.0, unmeasurable},
                    Case{"NoDisturbance", &halfDamped, K::Deviation, 1.0, unmeasurable},
                    Case{"DeviationUnder", &loaded, K::Deviation, 0.6, met},
                    Case{"DeviationOver", &loaded, K::Deviation, 0.5, notMet},
                    Case{"RecoveryNeverWithinTheHorizon", &loaded, K::Recovery, 20.0,
                         unmeasurable}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(RequirementLines, SayTheBoundTheValueAndTheVerdictInTheChecklistsOrder) {
    Requirements r;
    r[K::PhaseMargin] = 45.0;
    r[K::Overshoot] = 10.0;
    r[K::SettlingTime] = 1e6;
    const auto lines = RequirementLines(r, RunLoop(halfDamped), PlainNumber);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Dépassement ≤ 10 % : 16.3 % ✗");
    EXPECT_EQ(lines[1].kind, K::SettlingTime);
    EXPECT_EQ(lines[1].verdict, Verdict::Met);
    EXPECT_EQ(lines[2].kind, K::PhaseMargin);
    EXPECT_EQ(RequirementLines(r, RunLoop(unstable), PlainNumber)[0].text,
              "Dépassement ≤ 10 % : Non mesurable");
    Requirements margins;
    margins[K::GainMargin] = 6.0;
    EXPECT_EQ(RequirementLines(margins, RunLoop(fortyFive), PlainNumber)[0].text,
              "Marge de gain ≥ 6 dB : ∞ dB ✓");
    EXPECT_FALSE(Requirements{}.any());
    EXPECT_TRUE(margins.any());
}

TEST(CheckRequirement, RefusesWhatNoLoopCouldMeanAndTakesTheLimits) {
    const struct {
        RequirementKind kind;
        double value;
        bool taken;
    } cases[] = {
        {K::Overshoot, -0.1, false},     {K::Overshoot, 0.0, true},
        {K::Damping, -0.01, false},      {K::Damping, 0.0, true},
        {K::Damping, 1.0, true},         {K::Damping, 1.01, false},
        {K::SettlingTime, 0.0, false},   {K::SettlingTime, 0.01, true},
        {K::RiseTime, -1.0, false},      {K::Recovery, 0.0, false},
        {K::PhaseMargin, 180.0, true},   {K::PhaseMargin, 181.0, false},
        {K::GainMargin, -1.0, false},    {K::DecayRate, 0.0, false},
        {K::Command, 0.0, false},        {K::StaticError, 0.0, true},
        {K::Resonance, -3.0, true},      {K::Resonance, NAN, false},
        {K::Overshoot, INFINITY, false},
    };
    for (const auto &c : cases) {
        const auto refusal = CheckRequirement(c.kind, c.value);
        EXPECT_EQ(!refusal, c.taken)
            << requirementInfo[std::size_t(c.kind)].label << " " << c.value;
        if (refusal) {
            EXPECT_FALSE(refusal->empty());
        }
    }
}
} // namespace

namespace {
TEST(StepTemplate, BoxesThatMeetWithoutOverlapping) {
    constexpr double inf = INFINITY;
    EXPECT_TRUE(StepTemplate({}).empty());
    Requirements r;
    r[K::Overshoot] = 10;
    EXPECT_EQ(StepTemplate(r), (std::vector<TemplateBox>{{0, inf, 1.1, inf}}));
    r[K::RiseTime] = 2;
    r[K::SettlingTime] = 8;
    EXPECT_EQ(StepTemplate(r), (std::vector<TemplateBox>{{0, 2, 1.1, inf},
                                                         {2, 8, 1.1, inf},
                                                         {2, 8, -inf, 0.9},
                                                         {8, inf, 1.05, inf},
                                                         {8, inf, -inf, 0.95}}));
    // An overshoot under 5 % keeps its ceiling after the settling time too.
    Requirements tight;
    tight[K::Overshoot] = 2;
    tight[K::SettlingTime] = 8;
    EXPECT_EQ(
        StepTemplate(tight),
        (std::vector<TemplateBox>{{0, 8, 1.02, inf}, {8, inf, 1.02, inf}, {8, inf, -inf, 0.95}}));
    // A disturbance at 5 s ends the set point's template there, the settling band unreached.
    EXPECT_EQ(StepTemplate(r, 5),
              (std::vector<TemplateBox>{{0, 2, 1.1, inf}, {2, 5, 1.1, inf}, {2, 5, -inf, 0.9}}));
    EXPECT_EQ(StepTemplate(r, 8),
              (std::vector<TemplateBox>{{0, 2, 1.1, inf}, {2, 8, 1.1, inf}, {2, 8, -inf, 0.9}}));
}

TEST(CommandTemplate, BothSidesOfZeroOverTheWholeRun) {
    constexpr double inf = INFINITY;
    EXPECT_TRUE(CommandTemplate({}).empty());
    Requirements r;
    r[K::Command] = 2.5;
    EXPECT_EQ(CommandTemplate(r),
              (std::vector<TemplateBox>{{0, inf, 2.5, inf}, {0, inf, -inf, -2.5}}));
}

TEST(DisturbanceTemplate, AboutTheBaselineFromTheDisturbanceOn) {
    constexpr double inf = INFINITY;
    Requirements deviation, recovery, both, wide;
    deviation[K::Deviation] = 0.2;
    recovery[K::Recovery] = 6;
    both[K::Deviation] = 0.2, both[K::Recovery] = 6;
    wide[K::Deviation] = 0.01, wide[K::Recovery] = 6; // narrower than the ±5 % band
    const struct {
        const char *name;
        const Requirements &r;
        double baseline;
        std::vector<TemplateBox> boxes;
    } cases[] = {
        {"none", Requirements{}, 1.0, {}},
        {"deviation", deviation, 0.8, {{20, inf, 1.0, inf}, {20, inf, -inf, 0.6}}},
        {"recovery", recovery, 1.0, {{26, inf, 1.05, inf}, {26, inf, -inf, 0.95}}},
        {"recovery about a negative baseline",
         recovery,
         -2.0,
         {{26, inf, -1.9, inf}, {26, inf, -inf, -2.1}}},
        {"no band about zero", recovery, 0.0, {}},
        {"both",
         both,
         1.0,
         {{20, 26, 1.2, inf}, {20, 26, -inf, 0.8}, {26, inf, 1.05, inf}, {26, inf, -inf, 0.95}}},
        {"the deviation tighter than the band",
         wide,
         1.0,
         {{20, 26, 1.01, inf}, {20, 26, -inf, 0.99}, {26, inf, 1.01, inf}, {26, inf, -inf, 0.99}}},
        {"the deviation alone about zero", both, 0.0, {{20, inf, 0.2, inf}, {20, inf, -inf, -0.2}}},
    };
    for (const auto &c : cases) {
        const std::vector<TemplateBox> boxes = DisturbanceTemplate(c.r, 20, c.baseline);
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.name;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const TemplateBox &a = boxes[i], &b = c.boxes[i];
            // The edges are sums like 0.8 + 0.2: a rounding apart at most.
            EXPECT_EQ(a.t0, b.t0) << c.name << " " << i;
            EXPECT_EQ(a.t1, b.t1) << c.name << " " << i;
            for (const auto &[x, y] : {std::pair{a.y0, b.y0}, std::pair{a.y1, b.y1}}) {
                if (std::isinf(y))
                    EXPECT_EQ(x, y) << c.name << " " << i;
                else
                    EXPECT_NEAR(x, y, 1e-12) << c.name << " " << i;
            }
        }
    }
}
} // namespace
