#include "SimTemp.h"

#include <cmath>
#include <new>
#include <utility>

// The steps built for x86-64-v3 and v4 beside the baseline, where g++ can build and choose them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PID_ISA_BUILDS 1
#else
#define PID_ISA_BUILDS 0
#endif

SimTemp::SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m)
    : SimTemp(den, n, num, m, nullptr, 0) {}

SimTemp::SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m,
                 const double *num2, std::int16_t m2) {
    SetPolynomials(den, n, num, m, num2, m2);
    t = 0.0;
    dt = 1e-6;
    input = &SimTemp::EchelonInput;
    Reset();
}

SimTemp::~SimTemp() {
    delete[] block_;
}

void SimTemp::SetPolynomials(const double *den_, std::int16_t n_, const double *num_,
                             std::int16_t m_) {
    SetPolynomials(den_, n_, num_, m_, nullptr, 0);
}

void SimTemp::SetPolynomials(const double *den_, std::int16_t n_, const double *num_,
                             std::int16_t m_, const double *num2_, std::int16_t m2_) {
    delete[] block_;
    block_ = nullptr;
    den = num = num2 = x = k1 = k2 = k3 = k4 = xw = nullptr;
    n = n_;
    m = m_;
    m2 = m2_;
    if (m > n + 1 || m2 > n + 1 || n < 1 || m < 0 || m2 < 0)
        return;

    // den, num, num2, x, k1..k4, xw: one block for the whole model.
    block_ = new (std::nothrow) double[std::size_t(7) * n + m + m2];
    if (!block_)
        return;
    den = block_;
    num = den + n;
    num2 = num + m;
    x = num2 + m2;
    k1 = x + n;
    k2 = k1 + n;
    k3 = k2 + n;
    k4 = k3 + n;
    xw = k4 + n;
    for (int i = 0; i < n; ++i)
        den[i] = den_[i];
    for (int i = 0; i < m; ++i)
        num[i] = num_[i];
    for (int i = 0; i < m2; ++i)
        num2[i] = num2_[i];
    Reset();
}

void SimTemp::Reset() {
    t = 0.0;
    first = true;
    if (block_)
        for (int i = 0; i < n; ++i)
            x[i] = 0.0;
}

// ẋ[i] = x[i+1], ẋ[n−1] = u − (a[0]·x[0] + … + a[n−1]·x[n−1]), the sum taken in that order.
template <int N, class Input>
[[gnu::always_inline]] inline void SimTemp::Derivatives(int n, const double *a, Input input,
                                                        double *xdot, const double *xs,
                                                        double time) {
    const int order = N ? N : n;
    xdot[order - 1] = Highest<N>(order, a, input, xs, time);
    for (int i = 0; i < order - 1; ++i)
        xdot[i] = xs[i + 1];
}

template <int N, class Input>
[[gnu::always_inline]] inline double SimTemp::Highest(int n, const double *a, Input input,
                                                      const double *xs, double time) {
    const int order = N ? N : n;
    double s = input(time);
    for (int i = 0; i < order; ++i)
        s = s - a[i] * xs[i];
    return s;
}

// RK4 steps, each followed by emit(t, outputs at t), while emit returns true. N > 0 fixes the
// order at compile time and the input to the step: the loops unroll, and the state, the slopes
// and the coefficients stay in registers from one step to the next. N = 0 works in the block,
// with any order and input.
template <int N, int Outputs, class Emit>
[[gnu::always_inline]] inline void SimTemp::advance(Emit emit) {
    const int order = N ? N : n;
    const int counts[2] = {m, Outputs > 1 ? m2 : 0};
    constexpr int local = N ? N : 1;
    double la[local], lb[2][local + 1], lx[local], l1[local], l2[local], l3[local], l4[local],
        lw[local];
    const double *A = den, *B[2] = {num, num2};
    double *X = x, *K1 = k1, *K2 = k2, *K3 = k3, *K4 = k4, *W = xw;
    if constexpr (N > 0) {
        for (int i = 0; i < N; ++i)
            la[i] = den[i], lx[i] = x[i];
        for (int o = 0; o < Outputs; ++o)
            for (int i = 0; i < counts[o]; ++i)
                lb[o][i] = B[o][i];
        A = la, B[0] = lb[0], B[1] = lb[1];
        X = lx, K1 = l1, K2 = l2, K3 = l3, K4 = l4, W = lw;
    }
    // The fixed orders start at t >= 0 with dt >= 0, where the step input is 1 at every stage.
    const auto u = [this](double time) { return N ? 1.0 : inputAt(time); };
    // With m = n + 1 an output adds b[n] times the highest derivative at the new state, taken
    // with the input at the start of the step; the outputs share it.
    bool feedthrough = false;
    for (int o = 0; o < Outputs; ++o)
        feedthrough = feedthrough || counts[o] > order;

    // The clock and the step in locals: what emit stores cannot alias them.
    const double nominal = dt;
    double time = t;
    bool firstStep = first;
    double y[Outputs];
    // The highest derivative at the state and time a step starts from, worked out at the end of
    // the step before (the first slope's last element).
    double highest = Highest<N>(order, A, u, X, time);
    do {
        // The fixed orders never take the first step: their step is the same at every turn.
        const double h = !N && firstStep ? 0.0 : nominal, h2 = 0.5 * h;
        // The slopes summed as they come, ((2·k2 + k1) + 2·k3) + k4: the same operations in the
        // same order, with one running sum live instead of three slopes.
        for (int i = 0; i < order - 1; ++i)
            K1[i] = X[i + 1];
        K1[order - 1] = highest;
        for (int i = 0; i < order; ++i)
            W[i] = h2 * K1[i] + X[i];
        Derivatives<N>(order, A, u, K2, W, time + h2);
        for (int i = 0; i < order; ++i) {
            W[i] = h2 * K2[i] + X[i];
            K1[i] = 2 * K2[i] + K1[i];
        }
        Derivatives<N>(order, A, u, K3, W, time + h2);
        for (int i = 0; i < order; ++i) {
            W[i] = h * K3[i] + X[i];
            K1[i] = K1[i] + 2 * K3[i];
        }
        Derivatives<N>(order, A, u, K4, W, time + h);
        const double h6 = h * (1.0 / 6.0);
        for (int i = 0; i < order; ++i)
            X[i] = X[i] + h6 * (K1[i] + K4[i]);

        const double next = time + h;
        highest = Highest<N>(order, A, u, X, next);
        // The feedthrough reads the new state with the input at the start of the step: the same
        // sum as the next step's, whenever the input is the same at both times.
        double v = 0.0;
        if (feedthrough)
            v = N || u(time) == u(next) ? highest : Highest<N>(order, A, u, X, time);
        for (int o = 0; o < Outputs; ++o) {
            const double *b = B[o];
            const int k = counts[o] < order ? counts[o] : order;
            double sum = 0.0;
            for (int i = 0; i < k; ++i)
                sum += b[i] * X[i];
            if (counts[o] > order)
                sum += b[order] * v;
            y[o] = sum;
        }
        time = next;
        firstStep = false;
    } while (emit(time, y));

    if constexpr (N > 0)
        for (int i = 0; i < N; ++i)
            x[i] = lx[i];
    t = time;
    first = firstStep;
}

namespace {
// The orders with a step of their own: every closed loop of a plant up to the twelfth order.
constexpr int fixedOrders = 13;
} // namespace

// Inlined into each build of the steps, so that every order's loop is built for its instruction
// set.
template <int Outputs, class Emit> [[gnu::always_inline]] inline void SimTemp::dispatch(Emit emit) {
    // Neither t nor a stage's time can be negative from there (NaN is no less than 0 either).
    const bool stepIsOne = input == &SimTemp::EchelonInput && !(t < 0.0) && !(dt < 0.0);
    const int k = n <= fixedOrders && stepIsOne && !first ? n : 0;
    [&]<int... N>(std::integer_sequence<int, N...>) __attribute__((always_inline)) {
        (void)((k == N && (advance<N, Outputs>(emit), true)) || ...);
    }
    (std::make_integer_sequence<int, fixedOrders + 1>());
}

double SimTemp::Step() {
    if (!block_)
        return 0.0;
    double y = 0.0;
    dispatch<1>([&y](double, const double(&out)[1]) {
        y = out[0];
        return false;
    });
    return y;
}

void SimTemp::Step(double &y, double &y2) {
    y = y2 = 0.0;
    if (!block_)
        return;
    dispatch<2>([&](double, const double(&out)[2]) {
        y = out[0];
        y2 = out[1];
        return false;
    });
}

// The body of every build of StepUntil.
struct SimTempBuilds {
    using Series = std::vector<double>;
    [[gnu::always_inline]] static inline bool stepUntil(SimTemp &sim, double until, Series &times,
                                                        Series &y, Series &y2) {
        if (!sim.block_ || !(sim.t < until))
            return true;
        // The samples go to a small buffer, and from it to the series between runs of steps: a
        // store per value in the steps, and no call, around which the state would leave the
        // registers.
        constexpr int chunk = 64;
        double bt[chunk], by[chunk], by2[chunk];
        bool finite = true, more = true;
        while (more) {
            // The zero-length first step alone, on the way to the fixed orders' steps.
            const int limit = sim.first ? 1 : chunk;
            int k = 0;
            // Inlined into the steps, so that the state stays in registers from one step to the
            // next.
            sim.dispatch<2>([&](double time, const double(&out)[2]) __attribute__((always_inline)) {
                bt[k] = time;
                by[k] = out[0];
                by2[k] = out[1];
                ++k;
                finite = std::isfinite(out[0]) && std::isfinite(out[1]);
                more = finite && time < until;
                return more && k < limit;
            });
            times.insert(times.end(), bt, bt + k);
            y.insert(y.end(), by, by + k);
            y2.insert(y2.end(), by2, by2 + k);
        }
        return finite;
    }

    // The scheduling pass before register allocation, off by default on x86, interleaves the
    // stages' sums: about 15 % off the baseline's steps and 12 % off v3's. With its 32 registers,
    // v4 does as well without it.
    [[gnu::optimize("schedule-insns")]] static bool baseline(SimTemp &sim, double until,
                                                             Series &times, Series &y, Series &y2) {
        return stepUntil(sim, until, times, y, y2);
    }
#if PID_ISA_BUILDS
    // Each build runs the same operations in the same order: -ffp-contract=off keeps the FMA of
    // v3 and v4 out, and the kernel's sums are written in the order they must be taken.
    [[gnu::target("arch=x86-64-v3"), gnu::optimize("schedule-insns")]] static bool
    v3(SimTemp &sim, double until, Series &times, Series &y, Series &y2) {
        return stepUntil(sim, until, times, y, y2);
    }
    [[gnu::target("arch=x86-64-v4")]] static bool v4(SimTemp &sim, double until, Series &times,
                                                     Series &y, Series &y2) {
        return stepUntil(sim, until, times, y, y2);
    }
#endif

    using Build = bool (*)(SimTemp &, double, Series &, Series &, Series &);
    static Build build(SimTemp::Isa isa) {
#if PID_ISA_BUILDS
        if (SimTemp::Runs(isa))
            switch (isa) {
            case SimTemp::Isa::V4:
                return &v4;
            case SimTemp::Isa::V3:
                return &v3;
            case SimTemp::Isa::Baseline:
                break;
            }
#else
        (void)isa;
#endif
        return &baseline;
    }
};

bool SimTemp::Runs(Isa isa) {
#if PID_ISA_BUILDS
    __builtin_cpu_init(); // in case a constructor asks before libgcc's own has run
    switch (isa) {
    case Isa::V4:
        return __builtin_cpu_supports("x86-64-v4");
    case Isa::V3:
        return __builtin_cpu_supports("x86-64-v3");
    case Isa::Baseline:
        break;
    }
#endif
    return isa == Isa::Baseline;
}

bool SimTemp::StepUntil(double until, std::vector<double> &times, std::vector<double> &y,
                        std::vector<double> &y2) {
    static const SimTempBuilds::Build newest =
        SimTempBuilds::build(Runs(Isa::V4)   ? Isa::V4
                             : Runs(Isa::V3) ? Isa::V3
                                             : Isa::Baseline);
    return newest(*this, until, times, y, y2);
}

bool SimTemp::StepUntil(Isa isa, double until, std::vector<double> &times, std::vector<double> &y,
                        std::vector<double> &y2) {
    return SimTempBuilds::build(isa)(*this, until, times, y, y2);
}
