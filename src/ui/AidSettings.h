#pragma once

// Which teaching aids the result windows draw; the readout and the reference curve are always
// offered.
struct AidSettings {
    bool metrics = true; // the step-response measures
    bool margins = true; // stability margins on Bode and Black
    bool grid = true;    // the Black–Nichols grid and the resonance
    bool operator==(const AidSettings &) const = default;
};
