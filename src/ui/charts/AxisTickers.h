#pragma once

#include <qcustomplot.h>

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>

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

// Tick labels remembered by value: a replot writes the same round values as the one before. A
// picture's digit groups are written only where their mark cannot be taken for a decimal one
// (the French space, not the C comma).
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
