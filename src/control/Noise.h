#pragma once

#include <cstdint>

// Gaussian samples that are the same on every machine and with every library: xoshiro256**
// seeded by splitmix64, and the polar method with a logarithm of our own, so that only
// correctly rounded IEEE operations (+, −, ×, ÷, √) and exact scalings by powers of two make
// each sample. A drawn curve then never depends on the platform's libm.
class GaussianNoise {
public:
    explicit GaussianNoise(std::uint64_t seed);

    std::uint64_t nextBits(); // xoshiro256**
    double nextUniform();     // in [0, 1), 53 random bits
    double next();            // standard normal: mean 0, variance 1

private:
    std::uint64_t s[4];
    double spare = 0.0;
    bool hasSpare = false;
};

// ln x for finite x > 0, from + − × ÷ alone: x = m·2^e with m in [√½, √2), then
// ln m = 2·atanh(z), z = (m − 1)/(m + 1), by its series to z²³ (|z| ≤ 0.172: the next term is
// below 1e-19 of the sum).
double PortableLog(double x);
