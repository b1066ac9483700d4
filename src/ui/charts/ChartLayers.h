#pragma once

#include <qcustomplot.h>

#include <QString>

// Behind the curves: "abaque" (the Black grid), then "reference" (frozen curves); above them
// "aids" (markers and text blocks). The readout goes to QCustomPlot's buffered "overlay" layer,
// so that a mouse move repaints that layer alone.
inline const QString gridLayerName = QStringLiteral("abaque");
inline const QString referenceLayerName = QStringLiteral("reference");
inline const QString aidsLayerName = QStringLiteral("aids");
inline const QString readoutLayerName = QStringLiteral("overlay");
void AddAidLayers(QCustomPlot *chart);

// rescaleAxes() from the live series only: frozen copies on the reference layer would
// otherwise widen the automatic ranges.
void RescaleToData(QCustomPlot *chart);
