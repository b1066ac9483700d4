#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMimeData;
class QPrinter;
class QResizeEvent;
class QTimer;

// ---- Picture number formats of the axis labels ("#,##0.0##", "0dB", "##0.#°", …) ----------

// A picture: ',' in the digits groups thousands, the '0's and '#'s after '.' give the least and
// the most decimals; whatever follows the digits is appended as it stands.
struct PictureFormat {
    bool grouping = false;
    int minDecimals = 0;
    int maxDecimals = 0;
    QString suffix;
};

PictureFormat ParsePicture(const QString &picture);

// The value in the picture, with the locale's separators. A non-zero value that the picture would
// round to 0 (0.01 in "#,##0.#") gets as many decimals as it needs instead.
QString FormatPicture(double value, const PictureFormat &format, const QLocale &locale);
QString FormatPicture(double value, const QString &picture, const QLocale &locale);

// Tick labels of an axis whose range reaches beyond this magnitude are all written in exponent
// form, so that they stay short.
inline constexpr double exponentBeyond = 1e6;
bool NeedsExponentForm(const QCPRange &range);

// "2,5e19", "-1e-5", "0": at most three decimals in the mantissa, the locale's decimal separator,
// then the picture's suffix.
QString FormatExponent(double value, const PictureFormat &format, const QLocale &locale);

// A logarithmic axis spans decades of very different lengths: each of its ticks is written on its
// own, in exponent form outside exponentBelow … exponentBeyond ("1e-8rad/s", "0.01rad/s").
inline constexpr double exponentBelow = 1e-4;
QString FormatLogTick(double tick, const PictureFormat &format, const QLocale &locale);

// The advance of tick labels in one font, remembered by text: a ticker that spaces its ticks by
// their labels measures the same few at every replot.
class LabelAdvances {
public:
    const QFontMetrics &metrics(const QFont &font);
    int of(const QFont &font, const QString &text);

private:
    QFont mFont;
    std::optional<QFontMetrics> mMetrics;
    QHash<QString, int> mAdvances;
};

// Tick labels remembered by value: a replot writes the same round values as the one before.
class TickLabels {
public:
    using Writer = QString (*)(double, const PictureFormat &, const QLocale &);
    QString of(double tick, Writer write, const PictureFormat &format, const QLocale &locale);

private:
    Writer mWriter = nullptr;
    QLocale mLocale;
    QHash<quint64, QString> mLabels;
};

// Linear ticks labelled with a picture; the tick step never falls below minStep (0: no floor).
class PictureTicker : public QCPAxisTicker {
public:
    explicit PictureTicker(const QString &picture, double minStep = 0.0);
    const PictureFormat &format() const { return mFormat; }

protected:
    double getTickStep(const QCPRange &range) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar,
                         int precision) override;

private:
    PictureFormat mFormat;
    double mMinStep;
    double mLastStep = 0.0;
    bool mExponent = false;
    TickLabels mLabels;
};

// Angles: a step of 15° or more becomes 45°, 90°, 180°, … so that -180° and the quarter turns
// are ticks; finer steps stay 1, 2, 5 × 10ⁿ.
class AngleTicker : public PictureTicker {
public:
    using PictureTicker::PictureTicker;

protected:
    double getTickStep(const QCPRange &range) override;
};

// QCustomPlot's own ticks and labels, but never closer than their labels need on the axis'
// present length: the step grows (1, 2, 5 × 10ⁿ) on a small chart.
class SpacedTicker : public QCPAxisTicker {
public:
    void setAxis(const QCPAxis *axis) { mAxis = axis; }

protected:
    double getTickStep(const QCPRange &range) override;

private:
    const QCPAxis *mAxis = nullptr;
    LabelAdvances mAdvances;
};

// Decade ticks of a logarithmic axis labelled with a picture. Given its axis, it steps over
// decades (every 2, 3, 5, 10, … of them) where the labels would otherwise run together.
class PictureLogTicker : public QCPAxisTickerLog {
public:
    explicit PictureLogTicker(const QString &picture);
    const PictureFormat &format() const { return mFormat; }
    void setAxis(const QCPAxis *axis) { mAxis = axis; }
    // Decades between two labelled ticks at the last tick creation.
    int decadeStep() const { return mDecadeStep; }

protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar,
                         int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;
    QVector<double> createSubTickVector(int subTickCount, const QVector<double> &ticks) override;

private:
    int decadesPerLabel(const QCPRange &range, double decades) const;

    PictureFormat mFormat;
    const QCPAxis *mAxis = nullptr;
    int mDecadeStep = 1;
    mutable LabelAdvances mAdvances;
    mutable TickLabels mLabels;
};

// ---- Series ---------------------------------------------------------------------------------

// Chart defaults shared by the result windows: white, no interaction, the locale of the program,
// the plot area framed by the top and right axes (lines only).
void SetUpChart(QCustomPlot *chart);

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

// ---- Pixels of a linear axis ----------------------------------------------------------------

// QCPAxis::coordToPixel() of a linear axis, inline and with the same arithmetic, for the loops
// that map thousands of points. Made for the axis as it is; none for a logarithmic one.
class LinearPixels {
public:
    static std::optional<LinearPixels> of(const QCPAxis *axis);
    double operator()(double value) const {
        const double offset = mReversed ? mUpper - value : value - mLower;
        return mHorizontal ? offset / mSize * mLength + mStart : mStart - offset / mSize * mLength;
    }

private:
    double mLower = 0, mUpper = 0, mSize = 1;
    int mLength = 0, mStart = 0; // width and left edge, or height and bottom edge
    bool mHorizontal = true, mReversed = false;
};

// ---- Long series ------------------------------------------------------------------------------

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

// Rounding leaves the ends of a logarithmic grid a hair inside its decades (999.9999 for 1000),
// which would drop their labels: an end within 1e-9 of a power of ten is put on it.
void SnapToDecades(QCPAxis *logAxis);

// Lays the chart out at its present size without drawing it: the plot area is then known,
// also while the window is hidden.
void LayOutChart(QCustomPlot *chart);

// Widens both automatic axes of the chart's rect so that marks of `pixels` radius at the
// extremes are drawn whole (uses the on-screen geometry of the plot area).
void WidenForMarks(QCustomPlot *chart, int pixels);
// The same for one linear axis, on the present layout; a range without extent first gets
// ±`flat` around its value (flat > 0).
void PadAxis(QCPAxis *axis, int pixels, double flat);

// The range of a logarithmic axis that the chart can draw, nearest to [lower, upper]: QCustomPlot
// refuses ranges beyond 1e250 or whose ends are more than about 1e300 apart, and would keep
// its old view. The upper end is kept, the lower one raised if need be.
QCPRange DrawableLogRange(double lower, double upper);

// Sets both axes of the chart's rect so that the box [left, right] × [bottom, top] shows whole,
// centred, with one unit as long across as up (a circle stays round), for the plot area's
// on-screen geometry.
void SetEqualScaleRanges(QCustomPlot *chart, double left, double right, double bottom, double top);

// The width, in pixels, that a vertical axis needs to draw `label` in its tick label font.
int LabelWidth(const QCPAxis *axis, const QString &label);

// Fixes the room of a left axis so that its labels get `labelWidth` pixels, whatever they are:
// charts side by side then start their plot areas at the same place.
void ReserveLabelWidth(QCPAxis *leftAxis, int labelWidth);

// ---- The user's view ------------------------------------------------------------------------

// The wheel zooms both axes of the chart's rect alike about the pointer, and a drag moves the
// view when asked. Neither goes beyond `widest` times wider or `narrowest` as wide as the view
// the window last set (setHome): no number of notches carries the axes out to ranges nothing can
// draw, or in to where the tick labels no longer differ. A view already beyond them is only
// brought back.
class UserZoom : public QObject {
    Q_OBJECT
public:
    UserZoom(QCustomPlot *chart, bool drag);

    // The present ranges are the window's own view.
    void setHome();
    // How wide the next notches may take each axis, in its units.
    QCPRange spanLimits(const QCPAxis *axis) const;

    static constexpr double widest = 100, narrowest = 1e-3;
    static constexpr double notch = 0.85; // per wheel step, QCustomPlot's own

signals:
    // The user zoomed or moved the view (before the axes change, for a notch).
    void moved();

private:
    void wheel(QWheelEvent *event);
    QCustomPlot *mChart;
    QCPRange mHomeX, mHomeY;
    bool mHomeSet = false;
    bool mDragging = false;
};

// ---- Resizing, status text ------------------------------------------------------------------

// Applies a can-resize predicate after the fact: a refused resize (outer size, frame included)
// restores the previous size and returns true; then the caller skips its layout rule.
bool RefuseResize(QWidget *window, const QResizeEvent *event, bool (*canResize)(int, int));

// The status label and its one-shot timer: enabling a running timer does not restart it.
void ShowStatus(QLabel *label, QTimer *timer, const QString &text);
void ClearStatus(QLabel *label, QTimer *timer);

// A double click on a chart: copy it, then show `text` in the status label until the timer's
// tick. A failure goes to the standard exception display.
void CopyWithStatus(QCustomPlot *chart, QLabel *label, QTimer *timer, const QString &text,
                    QWidget *parent);

// A window with one chart above its print button and status label: the chart takes the width
// and all but 1.5 button heights; button and label keep their sizes.
void LayOutChartWindow(QWidget *window, QWidget *chart, QWidget *button, QWidget *label);

// What every result window shares at creation: its designed position, a white face, and the
// one-second status timer (returned, owned by the window, not started).
QTimer *SetUpResultWindow(QWidget *window, const QPoint &designedPosition);

// ---- Captions of prints and copies ---------------------------------------------------------

// What a printed or copied chart says about the loop it shows (plant and corrector), asked for
// at the moment of drawing; the main window sets it, an empty function takes it away.
using CaptionSource = std::function<QString()>;
void SetLoopCaption(CaptionSource source);
QString LoopCaption();

// What names a reference frozen now: the corrector's settings ("K = 2, ωi = 0,5, ωd = 5,
// N = 10"), asked for at the moment of freezing; the main window sets it too.
void SetSettingsCaption(CaptionSource source);
QString SettingsCaption();

// The loop that a chart's frozen reference was drawn from ("": no reference).
void SetReferenceCaption(QCustomPlot *chart, const QString &loop);

// The caption's lines: the loop, then the reference's; empty without a loop source.
QString ChartCaption(const QCustomPlot *chart);

// The height, in layout pixels, that the caption takes under the chart drawn `width` wide.
int CaptionHeight(const QCustomPlot *chart, int width);
void DrawCaption(const QCustomPlot *chart, QPainter &painter, const QRect &band);

// ---- Clipboard and printing -----------------------------------------------------------------

// Charts drawn one under the other at their current sizes, as one picture: a window's charts
// that go together (Bode's gain over its phase).
using ChartStack = std::vector<QCustomPlot *>;

// What a copy shows: the charts at their current sizes with the caption of the last one under
// them, the size of the whole and its drawing (in layout pixels, from the painter's origin). A
// painter in vector mode draws every sample of the curves.
QSize CopyPictureSize(const ChartStack &charts);
void DrawCopyPicture(const ChartStack &charts, QCPPainter &painter);
inline QSize CopyPictureSize(QCustomPlot *chart) {
    return CopyPictureSize(ChartStack{chart});
}
inline void DrawCopyPicture(QCustomPlot *chart, QCPPainter &painter) {
    DrawCopyPicture(ChartStack{chart}, painter);
}

// The picture as an SVG ("image/svg+xml", its geometry cut to the plot areas) and a PNG bitmap
// ("image/png") in one QMimeData; the caller owns it.
QMimeData *ChartMimeData(const ChartStack &charts);
inline QMimeData *ChartMimeData(QCustomPlot *chart) {
    return ChartMimeData(ChartStack{chart});
}

// The SVG with each font family it names replaced by the family that fontconfig actually drew.
QByteArray NameDrawnFonts(const QByteArray &svg);
void CopyChartToClipboard(QCustomPlot *chart);

// The printer-selection dialog; true when the user confirms. Tests replace it with a hook that
// sets up a PDF printer; an empty hook brings the real dialog back.
using PrintDialogHook = std::function<bool(QPrinter &printer, QWidget *parent)>;
void SetPrintDialogHook(PrintDialogHook hook);
bool RunPrintDialog(QPrinter &printer, QWidget *parent);

// Charts are laid out on paper as on a 96 dpi screen: fonts keep their size, vectors stay sharp.
double PrintScale(const QPrinter &printer);

// Where a chart alone goes on a page of `page` printer pixels: 70 % of the page's width (or
// height, for a chart higher than wide), 15 % margins, the on-screen ratio kept, centred.
QRect ChartAloneRect(const QSize &page, const QSize &chartOnScreen);

// ChartAloneRect, with the chart's caption under it, for a printer of `scale` pixels per layout
// pixel.
QRect CaptionedChartRect(const QCustomPlot *chart, const QSize &page, double scale);

// Draws the chart into a rectangle of the painter's device, laid out at 1/scale of its size,
// with its caption at the rectangle's bottom when asked. The chart's on-screen layout is rebuilt
// by its next replot.
void DrawChartInto(QCustomPlot *chart, QCPPainter &painter, const QRect &target, double scale,
                   bool caption = true);

// One print job with the chart alone on one page, its caption under it; throws std::runtime_error
// if the printer cannot start.
void PrintChartAlone(QCustomPlot *chart, QPrinter &printer);

// The print button of a one-chart window: the printer dialog (the printer, made on first use in
// the orientation of the chart's shape, keeps the user's choices), then the chart alone as the
// job "Chart1", or as a PDF titled with the window's title. Cancel prints nothing; a failure
// goes to the standard exception display.
void PrintChartWithDialog(std::unique_ptr<QPrinter> &printer, QCustomPlot *chart, QWidget *parent);

// A job sent to a printer is named `job`; a PDF file made by the printer is titled `title`.
void NamePrintJob(QPrinter &printer, const QString &job, const QString &title);

// Opens a painter on the printer, or throws std::runtime_error.
void BeginPrinting(QCPPainter &painter, QPrinter &printer);
