#include "SimTemp.h"

#include <new>

SimTemp::SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m) {
    SetPolynomials(den, n, num, m);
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
    delete[] block_;
    block_ = nullptr;
    den = num = x = k1 = k2 = k3 = k4 = xw = nullptr;
    n = n_;
    m = m_;
    if (m > n + 1 || n < 1 || m < 0)
        return;

    // den, num, x, k1..k4, xw: one block for the whole model.
    block_ = new (std::nothrow) double[std::size_t(7) * n + m];
    if (!block_)
        return;
    den = block_;
    num = den + n;
    x = num + m;
    k1 = x + n;
    k2 = k1 + n;
    k3 = k2 + n;
    k4 = k3 + n;
    xw = k4 + n;
    for (int i = 0; i < n; ++i)
        den[i] = den_[i];
    for (int i = 0; i < m; ++i)
        num[i] = num_[i];
    Reset();
}

void SimTemp::Reset() {
    t = 0.0;
    first = true;
    if (block_)
        for (int i = 0; i < n; ++i)
            x[i] = 0.0;
}

void SimTemp::Derivatives(double *xdot, const double *xs, double time) const {
    DerivativesN<0>(xdot, xs, time);
}

template <int N>
[[gnu::always_inline]] inline void SimTemp::DerivativesN(double *xdot, const double *xs,
                                                         double time) const {
    const int order = N ? N : n;
    double s = inputAt(time);
    for (int i = 0; i < order; ++i)
        s = s - den[i] * xs[i];
    xdot[order - 1] = s;
    for (int i = 0; i < order - 1; ++i)
        xdot[i] = xs[i + 1];
}

// Step of several simulators at once, phase by phase. Each simulator does exactly the arithmetic
// of its own Step; interleaving only lets their dependency chains (the ordered sums of the
// companion form) overlap in the processor.
// N > 0 fixes the order at compile time (the loops unroll and the slopes stay in registers);
// N = 0 reads it from the simulators.
template <int N, std::size_t L>
void SimTemp::StepLanes(SimTemp *const (&sims)[L], double (&out)[L]) {
    double h[L], h2[L];
    for (std::size_t l = 0; l < L; ++l) {
        h[l] = sims[l]->StepSize();
        h2[l] = 0.5 * h[l];
        sims[l]->template DerivativesN<N>(sims[l]->k1, sims[l]->x, sims[l]->t);
    }
    for (std::size_t l = 0; l < L; ++l) {
        SimTemp &s = *sims[l];
        for (int i = 0; i < (N ? N : s.n); ++i)
            s.xw[i] = h2[l] * s.k1[i] + s.x[i];
        s.template DerivativesN<N>(s.k2, s.xw, s.t + h2[l]);
    }
    for (std::size_t l = 0; l < L; ++l) {
        SimTemp &s = *sims[l];
        for (int i = 0; i < (N ? N : s.n); ++i)
            s.xw[i] = h2[l] * s.k2[i] + s.x[i];
        s.template DerivativesN<N>(s.k3, s.xw, s.t + h2[l]);
    }
    for (std::size_t l = 0; l < L; ++l) {
        SimTemp &s = *sims[l];
        for (int i = 0; i < (N ? N : s.n); ++i)
            s.xw[i] = h[l] * s.k3[i] + s.x[i];
        s.template DerivativesN<N>(s.k4, s.xw, s.t + h[l]);
    }
    for (std::size_t l = 0; l < L; ++l) {
        SimTemp &s = *sims[l];
        const double h6 = h[l] * (1.0 / 6.0);
        const int n = N ? N : s.n;
        const int k = n < s.m ? n : s.m;
        const bool feedthrough = n < s.m;
        // The output sums use each new state while it is still in a register; the order of the
        // terms is the ascending one of the formulas.
        double y = 0.0;
        double v = feedthrough ? s.inputAt(s.t) : 0.0;
        for (int i = 0; i < n; ++i) {
            const double xi = s.x[i] + h6 * (((2 * s.k2[i] + s.k1[i]) + 2 * s.k3[i]) + s.k4[i]);
            s.x[i] = xi;
            if (i < k)
                y += s.num[i] * xi;
            if (feedthrough)
                v -= s.den[i] * xi;
        }
        // The highest derivative at the new state, with the input at the start of the step.
        if (feedthrough)
            y += s.num[s.m - 1] * v;
        s.t = s.t + h[l];
        s.first = false;
        out[l] = y;
    }
}

double SimTemp::Step() {
    if (!block_)
        return 0.0;
    SimTemp *const sims[1] = {this};
    double y[1];
    StepLanes<0>(sims, y);
    return y[0];
}

void SimTemp::StepPair(SimTemp &a, SimTemp &b, double &ya, double &yb) {
    if (a.empty() || b.empty()) {
        ya = a.Step();
        yb = b.Step();
        return;
    }
    SimTemp *const sims[2] = {&a, &b};
    double y[2];
    if (a.n == b.n && a.n >= 2 && a.n <= 8) {
        // Orders of the usual teaching plants (first to seventh order): fixed-size steps.
        switch (a.n) {
        case 2:
            StepLanes<2>(sims, y);
            break;
        case 3:
            StepLanes<3>(sims, y);
            break;
        case 4:
            StepLanes<4>(sims, y);
            break;
        case 5:
            StepLanes<5>(sims, y);
            break;
        case 6:
            StepLanes<6>(sims, y);
            break;
        case 7:
            StepLanes<7>(sims, y);
            break;
        case 8:
            StepLanes<8>(sims, y);
            break;
        }
    } else {
        StepLanes<0>(sims, y);
    }
    ya = y[0];
    yb = y[1];
}
