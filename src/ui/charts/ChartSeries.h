#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

// A fast line series: one polyline in the series colour, no marks, adaptive sampling.
QCPGraph *AddLineSeries(QCustomPlot *chart, const QString &name, const QColor &colour);

// A point series whose dots take the colour each point was given (circle markers of the given
// half-size, in pixels). Points given without a colour are drawn in the series colour (pen).
// Its data and colours change together, through the functions below or these members, never
// through data() directly.
class PointSeries : public QCPGraph {
    Q_OBJECT
public:
    PointSeries(QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &colour, int halfSize);

    void clearPoints();
    // Replaces all points; they may come in any x order. Non-finite points are left out.
    void setPoints(const double *x, const double *y, std::size_t n, const QColor &colour);
    void appendPoint(double x, double y, const QColor &colour);

    // The colour of the point at data index i (data is kept sorted by x).
    QColor pointColour(int i) const;

protected:
    void draw(QCPPainter *painter) override;

private:
    // One rendering of a dot per colour, for the painter's pixel ratio and antialiasing.
    const QPixmap &cachedDot(const QCPScatterStyle &style, QPainter *painter);

    std::vector<QRgb> mColours; // parallel to the data
    std::vector<std::pair<QRgb, QPixmap>> mDots;
    double mDotRatio = 0.0, mDotSize = 0.0;
    bool mDotSmooth = false;
};

PointSeries *AddPointSeries(QCustomPlot *chart, const QString &name, const QColor &colour,
                            int halfSize);

// The points that draw the polyline through (x[i], y[i]), i in [begin, end), keys ascending, one
// pixel column at a time: in each column its first sample, its lowest and its highest (in their
// order) and its last, so that the drawn line covers every sample's value. A sample whose value
// is not finite stays a gap. Column c holds the keys with floor((x − origin)·pixelsPerKey) = c.
QVector<QCPGraphData> ColumnEnvelope(const double *x, const double *y, std::size_t begin,
                                     std::size_t end, double origin, double pixelsPerKey);

// A line series of any length: it keeps its samples (x ascending) and stores and draws on screen
// only their envelope at the current view (data() holds it, recomputed when the view or the
// samples change). Printed and exported pictures draw from every sample. Its samples are read
// through SeriesSamples; ClearSeries and SetSeriesData work on it as on any series.
class EnvelopeSeries : public QCPGraph {
    Q_OBJECT
public:
    EnvelopeSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // The samples without a copy: the arrays must stay as they are until the next change of the
    // samples. Keys must be finite and ascending (those of a run are), values finite or gaps.
    void showSamples(const double *x, const double *y, std::size_t n);
    // The samples copied: non-finite keys left out, non-finite values kept as gaps, keys sorted.
    void setSamples(const double *x, const double *y, std::size_t n);
    void clearSamples();

    std::size_t sampleCount() const { return mCount; }
    // Changes with every change of the samples: with the view, it tells the envelope's data.
    std::size_t samplesRevision() const { return mRevision; }
    double sampleKey(std::size_t i) const { return mX[i]; }
    double sampleValue(std::size_t i) const { return mY[i]; }

    // Brings data() to the envelope of the current view (draw() does it first).
    void updateEnvelope();

    QCPRange getKeyRange(bool &foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter *painter) override;

private:
    void samplesChanged();
    bool drawLine(QCPPainter *painter);

    std::vector<double> mOwnX, mOwnY; // when copied
    QVector<QPointF> mLine;           // the envelope in pixels, kept for the next drawing
    const double *mX = nullptr, *mY = nullptr;
    std::size_t mCount = 0;
    std::size_t mRevision = 0;
    // The view the envelope was made for: key range, pixel span of the key axis, samples.
    struct View {
        double lower = 0, upper = 0;
        int offset = 0, length = -1;
        std::size_t revision = 0;
        bool operator==(const View &) const = default;
    } mView;
};

EnvelopeSeries *AddEnvelopeSeries(QCustomPlot *chart, const QString &name, const QColor &colour);

// The samples a series stands for, whatever it draws: those of an EnvelopeSeries, the data of
// any other graph (an index is then an index into data()).
class SeriesSamples {
public:
    explicit SeriesSamples(const QCPGraph *g);
    std::size_t size() const { return mSize; }
    double key(std::size_t i) const;
    double value(std::size_t i) const;
    // The first index whose key is at least `key`, and the first whose key is above it.
    std::size_t lowerBound(double key) const;
    std::size_t upperBound(double key) const;

private:
    const QCPGraph *mGraph;
    const EnvelopeSeries *mEnvelope;
    std::size_t mSize;
};

// Empties a series (a PointSeries loses its colours too). No repaint.
void ClearSeries(QCPGraph *g);

// Replaces the whole series by n points in one copy; no repaint by itself. Keys are expected in
// ascending order (points of equal x keep their order); unsorted keys are sorted stably. A value
// that is not finite becomes a gap; a point whose x is not finite is dropped. On a PointSeries
// the points take the series colour.
void SetSeriesData(QCPGraph *g, const double *x, const double *y, std::size_t n);

// The Black locus: as above, every point drawn in `colour`, in whatever x order they come.
// Non-finite points are not drawn at all.
void SetSeriesData(PointSeries *g, const double *x, const double *y, std::size_t n,
                   const QColor &colour);

// One point more; keys stay sorted (appended in ascending x, equal keys keep their order).
// No repaint.
void AppendPoint(QCPGraph *g, double x, double y);
void AppendPoint(PointSeries *g, double x, double y, const QColor &colour);
