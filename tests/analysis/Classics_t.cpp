#include "Asymptotes.h"
#include "Identification.h"
#include "SteadyState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
OpenLoop openLoop(Polynomial num, Polynomial den, double delay = 0) {
    OpenLoop l;
    l.numerator = std::move(num), l.denominator = std::move(den), l.delay = delay;
    return l;
}

// C(s) = K·(1 + ωi/s) = K·(s + ωi)/s on 1/(s(s + 1)): L = K·(ωi + s)/(s²·(1 + s)).
OpenLoop piOnIntegratorLag(double K, double wi) {
    return openLoop({K * wi, K}, {0, 0, 1, 1});
}

struct Sampled {
    std::vector<double> t, y;
    SampledResponse view(double amplitude = 1) const { return {t, y, amplitude}; }
};

template <class F> Sampled sample(F f, double Tmax, double dt) {
    Sampled s;
    for (int i = 0; i * dt <= Tmax + 1e-12; ++i)
        s.t.push_back(i * dt), s.y.push_back(f(i * dt));
    return s;
}

double ThreeLags(double t) {
    return 1 - std::exp(-t) * (1 + t + t * t / 2);
}

const double inf = std::numeric_limits<double>::infinity();
} // namespace

// 10/(s(1 + s)(1 + s/10)): 20 dB at ω = 1 on the −20 dB/decade line, then −40 from 1 rad/s
// and −60 from 10 rad/s; the phase −90°, −180° above 1, −270° above 10.
TEST(BodeAsymptotes, ThirdOrderWithIntegratorByHand) {
    const auto a = ComputeBodeAsymptotes(openLoop({10}, {0, 1, 1.1, 0.1}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->integrators, 1);
    EXPECT_NEAR(a->gain, 10, 1e-12);
    ASSERT_EQ(a->corners.size(), 2u);
    EXPECT_NEAR(a->corners[0].w, 1, 1e-9);
    EXPECT_NEAR(a->corners[1].w, 10, 1e-9);
    // Slopes in dB/decade measured on the lines themselves, within each piece.
    const auto slope = [&](double w) {
        return (AsymptoticGainDb(*a, 1.5 * w) - AsymptoticGainDb(*a, w / 1.5)) / std::log10(2.25);
    };
    EXPECT_NEAR(AsymptoticGainDb(*a, 1), 20, 1e-9);
    EXPECT_NEAR(slope(0.1), -20, 1e-9);
    EXPECT_NEAR(slope(3.16), -40, 1e-9);
    EXPECT_NEAR(slope(100), -60, 1e-9);
    EXPECT_NEAR(AsymptoticPhaseDeg(*a, 0.5), -90, 1e-12);
    EXPECT_NEAR(AsymptoticPhaseDeg(*a, 5), -180, 1e-12);
    EXPECT_NEAR(AsymptoticPhaseDeg(*a, 50), -270, 1e-12);
    // The gain line: its ends and both corners; the phase line steps vertically at each corner.
    const auto gain = AsymptoticGainLine(*a, 0.01, 1000);
    ASSERT_EQ(gain.size(), 4u);
    EXPECT_NEAR(gain[0].value, 60, 1e-9);
    EXPECT_NEAR(gain[2].value, 20 - 40, 1e-6);
    const auto phase = AsymptoticPhaseLine(*a, 0.01, 1000);
    ASSERT_EQ(phase.size(), 6u);
    EXPECT_EQ(phase[1].w, phase[2].w);
    EXPECT_NEAR(phase[2].value - phase[1].value, -90, 1e-9);
}

// Corners as the roots put them: a triple root one corner, a pole and zero that cancel none, a
// right-half-plane zero +20 dB/decade but −90°, and a resonant pair with its peak.
TEST(BodeAsymptotes, CornerTable) {
    struct Row {
        const char *name;
        Polynomial num, den;
        double w, slope, phase, peak, zeta;
    };
    const Row rows[] = {
        {"triple lag", {1}, {1, 3, 3, 1}, 1, -60, -270, 0, 1},
        {"zero on the right", {1, -0.5}, {1, 1}, 2, 0, -180, 0, 1}, // (1 − s/2)/(1 + s)
        {"resonant pair ζ = 0.1", {1}, {1, 0.2, 1}, 1, -40, -180, -20 * std::log10(0.2), 0.1},
        {"damped pair ζ = 0.6", {4}, {4, 2.4, 1}, 2, -40, -180, 0, 0.6},
        {"notch ζ = 0.05", {1, 0.1, 1}, {1, 2, 1}, 1, 0, 0, 20 * std::log10(0.1), 0.05},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto a = ComputeBodeAsymptotes(openLoop(r.num, r.den));
        ASSERT_TRUE(a);
        const std::size_t last = a->corners.size() - 1;
        ASSERT_GE(a->corners.size(), 1u);
        double slope = 0, phase = 0;
        for (const AsymptoteCorner &k : a->corners)
            slope += k.slopeChange, phase += k.phaseStep;
        EXPECT_NEAR(a->corners[last].w, r.w, 1e-4);
        EXPECT_EQ(slope, r.slope);
        EXPECT_EQ(phase, r.phase);
        EXPECT_NEAR(a->corners[last].peak, r.peak, 1e-6);
        EXPECT_NEAR(a->corners[last].zeta, r.zeta, 1e-6);
    }
    // (1 + s)/((1 + s)(1 + s/10)): the corner at 1 cancels, the one at 10 remains.
    const auto cancelled = ComputeBodeAsymptotes(openLoop({1, 1}, {1, 1.1, 0.1}));
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(cancelled->corners.size(), 1u);
    EXPECT_NEAR(cancelled->corners[0].w, 10, 1e-9);
}

// A delay has no asymptote: the phase line carries −ω·τ exactly, sampled, the steps kept.
TEST(BodeAsymptotes, DelayAddsItsExactPhase) {
    const auto a = ComputeBodeAsymptotes(openLoop({1}, {1, 1}, 0.5));
    ASSERT_TRUE(a);
    EXPECT_NEAR(AsymptoticPhaseDeg(*a, 4), -90 - 4 * 0.5 * 180 / M_PI, 1e-9);
    const auto line = AsymptoticPhaseLine(*a, 0.01, 100, 50);
    EXPECT_EQ(line.size(), 50u + 2u);
    for (const AsymptotePoint &p : line) {
        if (p.w != 1) {
            EXPECT_NEAR(p.value, AsymptoticPhaseDeg(*a, p.w), 1e-9);
        }
    }
    EXPECT_FALSE(ComputeBodeAsymptotes(openLoop({0}, {1, 1})));
}

// 1/(s(s + 1)) under P: class 1, Kv = K, a ramp error 1/K and an infinite parabola error. Under
// PI (ωi < 1 keeps it stable): class 2, no ramp error, a parabola error 1/(K·ωi).
TEST(SteadyState, ErrorsDerivedByHand) {
    struct Row {
        const char *name;
        OpenLoop loop;
        int loopClass;
        double step, ramp, parabola;
    };
    const double K = 2, wi = 0.25;
    const Row rows[] = {
        {"P on 1/(s(s+1))", openLoop({K}, {0, 1, 1}), 1, 0, 1 / K, inf},
        {"PI on 1/(s(s+1))", piOnIntegratorLag(K, wi), 2, 0, 0, 1 / (K * wi)},
        {"P on 1/(s+1)", openLoop({K}, {1, 1}), 0, 1 / (1 + K), inf, inf},
        {"derivative left over", openLoop({0, K}, {1, 1}, 0.3), -1, 1, inf, inf},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto s = ComputeSteadyState(r.loop);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->loopClass, r.loopClass);
        EXPECT_DOUBLE_EQ(SteadyStateError(*s, SetPoint::Step), r.step);
        EXPECT_DOUBLE_EQ(SteadyStateError(*s, SetPoint::Ramp), r.ramp);
        EXPECT_DOUBLE_EQ(SteadyStateError(*s, SetPoint::Parabola), r.parabola);
    }
    const auto p = ComputeSteadyState(openLoop({4}, {0, 1, 1}));
    EXPECT_EQ(SteadyStateLines(*p, SetPoint::Ramp, true, PlainNumber),
              (std::vector<std::string>{"Classe de la boucle : 1", "Erreur de traînage : 0.25"}));
    EXPECT_EQ(SteadyStateLines(*p, SetPoint::Parabola, true, PlainNumber)[1],
              "Erreur en accélération : infinie");
    EXPECT_EQ(SteadyStateLines(*p, SetPoint::Parabola, false, PlainNumber)[1],
              "Erreur en accélération : non définie (boucle instable)");
    EXPECT_EQ(SteadyStateLines(*p, SetPoint::Step, true, PlainNumber).size(), 1u);
}

// Broïda on the exact response of 2·e^(−s)/(1 + 5s) gives k = 2, τ = 1.002, T = 5.014 (the
// method's own bias, well within 2 %); the model lies within 0.3 % of the response.
TEST(Identification, BroidaRoundTrip) {
    const Sampled s =
        sample([](double t) { return t <= 1 ? 0.0 : 2 * (1 - std::exp(-(t - 1) / 5)); }, 80, 0.01);
    const auto m = IdentifyBroida(s.view());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->n, 1);
    EXPECT_NEAR(m->k, 2, 1e-6);
    EXPECT_NEAR(m->tau, 1.002, 0.001);
    EXPECT_NEAR(m->T, 5.014, 0.001);
    EXPECT_LT(LargestGap(*m, s.view()), 0.006);
    EXPECT_EQ(ModelFormula(*m, PlainNumber), "2·e^(−1.002·s)/(1 + 5.014·s)");
    // The same plant for a step of 0.5: the same model.
    Sampled half = s;
    for (double &y : half.y)
        y *= 0.5;
    EXPECT_NEAR(IdentifyBroida(half.view(0.5))->k, 2, 1e-6);
}

// Strejc on 1/(1 + s)³ gives n = 3, T = 1.000 and no delay; on the same lags behind 2 s of
// delay, τ = 2; on a first-order lag, n = 1 and T its time constant.
TEST(Identification, StrejcTable) {
    struct Row {
        const char *name;
        double (*f)(double);
        int n;
        double T, tau;
    };
    const Row rows[] = {
        {"three lags", [](double t) { return ThreeLags(t); }, 3, 1, 0},
        {"three lags behind 2 s", [](double t) { return t <= 2 ? 0.0 : ThreeLags(t - 2); }, 3, 1,
         2},
        {"first order", [](double t) { return 3 * (1 - std::exp(-t / 4)); }, 1, 4, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const Sampled s = sample(r.f, 60, 0.01);
        const auto m = IdentifyStrejc(s.view());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->n, r.n);
        EXPECT_NEAR(m->T, r.T, 0.01 * r.T);
        EXPECT_NEAR(m->tau, r.tau, 0.02);
        EXPECT_LT(LargestGap(*m, s.view()), 0.01 * s.y.back());
    }
}

// A model against the plant it stands for, beyond the response it was read from: the model
// of 2·e^(−s)/(1 + 5s) itself lies on it (the horizon τ + 8·T = 41 s, where it has settled);
// Broïda on a response cut at 8 s, long before it settles, takes k = 1.508 for 2: 0.19 from the
// response it was read from, 0.48 from the plant.
TEST(Identification, GapToThePlant) {
    const Polynomial Gn{2}, Gd{1, 5};
    const auto same = GapToPlant({2, 1, 5, 1}, Gn, Gd, 1, 30, 0.01);
    ASSERT_TRUE(same);
    EXPECT_DOUBLE_EQ(same->horizon, 41);
    EXPECT_LT(same->gap, 2e-3);

    std::vector<double> t, y;
    ASSERT_TRUE(ComputePlantStepResponse(Gn, Gd, 1, 8, 0.01, t, y));
    const auto cut = IdentifyBroida({t, y, 1});
    ASSERT_TRUE(cut);
    const auto far = GapToPlant(*cut, Gn, Gd, 1, 8, 0.01);
    ASSERT_TRUE(far);
    EXPECT_NEAR(cut->k, 1.508, 1e-3); // the value at 8 s taken as the final one
    EXPECT_NEAR(far->horizon, cut->tau + 8 * cut->T, 1e-9);
    EXPECT_NEAR(LargestGap(*cut, {t, y, 1}), 0.191, 1e-3);
    EXPECT_NEAR(far->gap, 0.483, 1e-3);
    // A slow model is followed no further than 5·Tmax.
    EXPECT_DOUBLE_EQ(GapToPlant({2, 1, 50, 1}, Gn, Gd, 1, 8, 0.01)->horizon, 40);

    EXPECT_FALSE(GapToPlant({2, 1, 5, 1}, Polynomial{0, 0, 1}, Gd, 0, 30, 0.01)); // improper
}

// Nothing to read: a flat response, a response that never settles on a final value.
TEST(Identification, RefusesWhatItCannotRead) {
    const Sampled flat = sample([](double) { return 0.0; }, 10, 0.1);
    EXPECT_FALSE(IdentifyBroida(flat.view()));
    EXPECT_FALSE(IdentifyStrejc(flat.view()));
    const Sampled s = sample([](double t) { return 1 - std::exp(-t); }, 10, 0.1);
    EXPECT_FALSE(IdentifyBroida(s.view(0)));
    EXPECT_FALSE(IdentifyBroida(SampledResponse{}));
    // Still speeding up at the horizon: an unstable plant, fast or slow, and three lags cut
    // before their inflection at 2 s. Their last sample is no final value.
    const Sampled unsettled[] = {
        sample([](double t) { return std::exp(t) - 1; }, 30, 0.01),
        sample([](double t) { return 100 * (std::exp(0.01 * t) - 1); }, 30, 0.01),
        sample(ThreeLags, 1.5, 0.01)};
    for (const Sampled &u : unsettled) {
        EXPECT_FALSE(IdentifyBroida(u.view()));
        EXPECT_FALSE(IdentifyStrejc(u.view()));
    }
}

// The reaction-curve rules on k = 2, τ = 1, T = 5: K = 2.5, 2.25 and 3; Ti = 3.33 and 2 s,
// Td = 0.5 s. On Strejc's 1/(1 + s)³ they read its tangent, L = 0.805 s and T_a = 3.695 s:
// K = 4.590, 4.131 and 5.508; Ti = 2.681 and 1.61 s, Td = 0.4025 s.
TEST(Identification, ZieglerNicholsReactionCurve) {
    struct Row {
        const char *name;
        LagModel m;
        double P, PI, wiPI, PID, wiPID, wdPID;
        double tolerance; // relative: a few roundings, or the hand values' four digits
    };
    const Row rows[] = {
        {"one lag", {2, 1, 5, 1}, 2.5, 2.25, 1 / 3.33, 3, 0.5, 2, 1e-15},
        {"three lags", {1, 0, 1, 3}, 4.590, 4.131, 1 / 2.681, 5.508, 1 / 1.61, 1 / 0.4025, 5e-4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto z = ZieglerNicholsReactionCurve(r.m);
        ASSERT_TRUE(z);
        const auto near = [&](double got, double hand) {
            EXPECT_NEAR(got, hand, r.tolerance * hand);
        };
        near(z->P.K, r.P);
        near(z->PI.K, r.PI);
        near(z->PI.wi, r.wiPI);
        EXPECT_EQ(z->PI.wd, 0);
        near(z->PID.K, r.PID);
        near(z->PID.wi, r.wiPID);
        near(z->PID.wd, r.wdPID);
    }
    EXPECT_FALSE(ZieglerNicholsReactionCurve({2, 0, 5, 1}));
    EXPECT_FALSE(ZieglerNicholsReactionCurve({2, 1, 5, 7}));
}

TEST(BodeAsymptotes, Notes) {
    // 10/((s + 10)(s² + 0.2·s + 1)) behind 0.2 s.
    auto a = ComputeBodeAsymptotes(openLoop({10}, {10, 3, 10.2, 1}, 0.2));
    ASSERT_TRUE(a);
    EXPECT_EQ(
        AsymptoteGainLines(*a, PlainNumber),
        (std::vector<std::string>{"Cassures : 1 ; 10 rad/s",
                                  "Résonance à 1 rad/s : +13.98 dB sur l'asymptote (ζ = 0.1)"}));
    EXPECT_EQ(AsymptotePhaseLines(*a),
              std::vector<std::string>{"Retard : phase exacte, sans asymptote"});
    a->delay = 0;
    EXPECT_TRUE(AsymptotePhaseLines(*a).empty());
}

// The loop simulated with r = t or r = t²/2: its error at the horizon tends to the stated one,
// 1/K for P and 1/(K·ωi) for PI on 1/(s(s + 1)), and to 0 where the class is higher.
TEST(SteadyState, SimulatedErrorTendsToTheStatedOne) {
    struct Row {
        const char *name;
        double wi;
        SetPoint input;
        OpenLoop loop;
    };
    const double K = 2, wi = 0.25;
    const Row rows[] = {
        {"ramp under P", 0, SetPoint::Ramp, openLoop({K}, {0, 1, 1})},
        {"ramp under PI", wi, SetPoint::Ramp, piOnIntegratorLag(K, wi)},
        {"parabola under PI", wi, SetPoint::Parabola, piOnIntegratorLag(K, wi)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LoopRealism realism;
        realism.setPoint = r.input;
        EXPECT_TRUE(realism.active());
        LoopSeries out;
        ComputeLoopResponse(K, r.wi, 0, 0, {1}, {0, 1, 1}, realism, 100, 0.01, out);
        EXPECT_NEAR(out.t.back(), 100, 1e-9);
        const double stated = SteadyStateError(*ComputeSteadyState(r.loop), r.input);
        // The slowest closed-loop pole is near −0.27 for PI: e^(−27) of its transient is left.
        EXPECT_NEAR(out.e.back(), stated, 1e-6);
        EXPECT_NEAR(out.e.back() + out.y.back(), SetPointAt(r.input, out.t.back()), 1e-9);
    }
    // Under P the parabola's error grows without bound: E = (s + 1)/(s²·(s² + s + K)) gives
    // t/K + 1/K − 1/K² once the transient is gone.
    LoopRealism parabola;
    parabola.setPoint = SetPoint::Parabola;
    LoopSeries out;
    ComputeLoopResponse(K, 0, 0, 0, {1}, {0, 1, 1}, parabola, 100, 0.01, out);
    EXPECT_NEAR(out.e.back(), 100 / K + 1 / K - 1 / (K * K), 1e-6);
}

// The plant's own response through the loop's simulator and read τ later: Broïda on
// 2·e^(−s)/(1 + 5s) finds the same model as on the closed form, and its lines give the
// reaction-curve settings.
TEST(Identification, OnThePlantsOwnResponse) {
    std::vector<double> t, y;
    ASSERT_TRUE(ComputePlantStepResponse({2}, {1, 5}, 1, 80, 0.01, t, y));
    ASSERT_EQ(t.size(), 8002u);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[100], 0.0); // t = 0.99 s, before the delay
    EXPECT_NEAR(y[301], 2 * (1 - std::exp(-0.4)), 1e-6);
    const IdentifiedModel m = Identify(IdentificationMethod::Broida, {t, y, 1});
    ASSERT_TRUE(m.model);
    EXPECT_NEAR(m.model->tau, 1.002, 0.001);
    EXPECT_NEAR(m.model->T, 5.014, 0.001);
    EXPECT_EQ(m.y.size(), t.size());
    // Short lines for a small window, which folds them only at the blanks shown here as ' '
    // (the others, '_', are no-break spaces).
    std::vector<std::string> lines;
    for (const std::string &line : IdentificationLines(m, PlainNumber)) {
        std::string shown;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line.compare(i, 2, "\u00A0") == 0)
                shown += '_', ++i;
            else
                shown += line[i];
        lines.push_back(shown);
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Broïda_: 2·e^(−1.002·s)/(1_+_5.014·s)", "Écart maximal_: 0.002288",
                  "Ziegler–Nichols en boucle ouverte_:", "P_: K_=_2.503",
                  "PI_: K_=_2.253, ωi_=_0.2998", "PID_: K_=_3.003, ωi_=_0.4992, ωd_=_1.997"}));
    // An improper plant has no response of its own to read.
    EXPECT_FALSE(ComputePlantStepResponse({1, 1, 1}, {1, 1}, 0, 10, 0.01, t, y));
    EXPECT_EQ(IdentificationLines(Identify(IdentificationMethod::Strejc, {}), PlainNumber).size(),
              1u);
}
