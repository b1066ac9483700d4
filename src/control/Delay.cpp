#include "Delay.h"

PadeFraction Pade(double tau, int order) {
    PadeFraction p{Polynomial(order + 1), Polynomial(order + 1)};
    // c_0 = 1, c_k = c_(k−1)·(n − k + 1)/((2n − k + 1)·k)
    double c = 1.0, power = 1.0;
    for (int k = 0; k <= order; ++k) {
        if (k > 0) {
            c *= double(order - k + 1) / (double(2 * order - k + 1) * double(k));
            power *= tau;
        }
        p.denominator[k] = c * power;
        p.numerator[k] = k % 2 ? -c * power : c * power;
    }
    return p;
}

DelayedPlant WithPade(const Polynomial &Gn, const Polynomial &Gd, double tau) {
    if (!(tau > 0.0))
        return {Gn, Gd};
    const PadeFraction p = Pade(tau);
    return {Multiply(Gn, p.numerator), Multiply(Gd, p.denominator)};
}
