#include "SimTemp.h"

#include <cmath>
#include <new>
#include <utility>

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
    double s = input(time);
    for (int i = 0; i < order; ++i)
        s = s - a[i] * xs[i];
    xdot[order - 1] = s;
    for (int i = 0; i < order - 1; ++i)
        xdot[i] = xs[i + 1];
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
    const auto u = [this](double time) { return N ? Echelon(time) : inputAt(time); };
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
    do {
        const double h = firstStep ? 0.0 : nominal, h2 = 0.5 * h;
        Derivatives<N>(order, A, u, K1, X, time);
        for (int i = 0; i < order; ++i)
            W[i] = h2 * K1[i] + X[i];
        Derivatives<N>(order, A, u, K2, W, time + h2);
        for (int i = 0; i < order; ++i)
            W[i] = h2 * K2[i] + X[i];
        Derivatives<N>(order, A, u, K3, W, time + h2);
        for (int i = 0; i < order; ++i)
            W[i] = h * K3[i] + X[i];
        Derivatives<N>(order, A, u, K4, W, time + h);
        const double h6 = h * (1.0 / 6.0);
        for (int i = 0; i < order; ++i)
            X[i] = X[i] + h6 * (((2 * K2[i] + K1[i]) + 2 * K3[i]) + K4[i]);

        double v = 0.0;
        if (feedthrough) {
            v = u(time);
            for (int i = 0; i < order; ++i)
                v -= A[i] * X[i];
        }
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
        time = time + h;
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

template <int Outputs, class Emit> void SimTemp::dispatch(Emit emit) {
    const int k = n <= fixedOrders && input == &SimTemp::EchelonInput ? n : 0;
    [&]<int... N>(std::integer_sequence<int, N...>) {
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

bool SimTemp::StepUntil(double until, std::vector<double> &times, std::vector<double> &y,
                        std::vector<double> &y2) {
    if (!block_ || !(t < until))
        return true;
    bool finite = true;
    // Inlined into the steps, so that the state stays in registers from one step to the next.
    dispatch<2>([&](double time, const double(&out)[2]) __attribute__((always_inline)) {
        times.push_back(time);
        y.push_back(out[0]);
        y2.push_back(out[1]);
        finite = std::isfinite(out[0]) && std::isfinite(out[1]);
        return finite && time < until;
    });
    return finite;
}
