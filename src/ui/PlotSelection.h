#pragma once

// The main window's plot boxes: the step response's three curves, the three frequency charts and
// the pole map.
struct PlotSelection {
    bool Y = true, U = false, E = false, Bode = false, Black = false, Poles = false;
    bool Nyquist = false;
    bool operator==(const PlotSelection &) const = default;
    bool step() const { return Y || U || E; }
    bool frequency() const { return Bode || Black || Nyquist; }
};
