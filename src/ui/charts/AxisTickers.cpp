#include "AxisTickers.h"

#include "NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>

PictureFormat ParsePicture(const QString &picture) {
    PictureFormat f;
    qsizetype i = 0;
    bool afterPoint = false;
    for (; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        if (c == u',' && !afterPoint) {
            f.grouping = true;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++f.maxDecimals;
                if (c == u'0')
                    f.minDecimals = f.maxDecimals;
            }
        } else {
            break;
        }
    }
    f.suffix = picture.mid(i);
    return f;
}

namespace {
// Decimals that show a value to 15 significant digits, trailing zeros left out.
int decimalsNeeded(double v) {
    const double a = std::abs(v);
    for (int d = 1; d <= 20; ++d) {
        const double p = std::pow(10.0, d);
        if (std::abs(std::round(a * p) / p - a) <= a * 1e-12)
            return d;
    }
    return 20;
}
} // namespace

QString FormatPicture(double value, const PictureFormat &format, const QLocale &locale) {
    if (!std::isfinite(value))
        return QString::number(value) + format.suffix;
    if (value == 0.0)
        value = 0.0; // no "-0"
    QLocale loc(locale);
    QLocale::NumberOptions options = loc.numberOptions();
    options.setFlag(QLocale::OmitGroupSeparator, !format.grouping);
    loc.setNumberOptions(options);

    int decimals = format.maxDecimals;
    int minDecimals = format.minDecimals;
    if (value != 0.0 && std::abs(value) * std::pow(10.0, decimals) < 0.5) {
        decimals = decimalsNeeded(value);
        minDecimals = 0;
    }
    QString text = loc.toString(value, 'f', decimals);
    if (decimals > minDecimals) {
        const QString point = loc.decimalPoint();
        const qsizetype at = text.lastIndexOf(point);
        if (at >= 0) {
            const QString zero = loc.zeroDigit();
            qsizetype end = text.size();
            qsizetype shown = end - at - point.size();
            while (shown > minDecimals && text.mid(end - zero.size(), zero.size()) == zero) {
                end -= zero.size();
                --shown;
            }
            if (shown == 0)
                end = at;
            text.truncate(end);
        }
    }
    return text + format.suffix;
}

QString FormatPicture(double value, const QString &picture, const QLocale &locale) {
    return FormatPicture(value, ParsePicture(picture), locale);
}

bool NeedsExponentForm(const QCPRange &range) {
    return std::max(std::abs(range.lower), std::abs(range.upper)) > exponentBeyond;
}

QString FormatExponent(double value, const PictureFormat &format, const QLocale &locale) {
    if (!std::isfinite(value))
        return QString::number(value) + format.suffix;
    if (value == 0.0)
        return locale.zeroDigit() + format.suffix;
    int exponent = int(std::floor(std::log10(std::abs(value))));
    double mantissa = std::round(value / std::pow(10.0, exponent) * 1000.0) / 1000.0;
    if (std::abs(mantissa) >= 10.0) // 9.9996 rounds up to the next power
        mantissa /= 10.0, ++exponent;
    PictureFormat plain;
    plain.maxDecimals = 3;
    return FormatPicture(mantissa, plain, locale) + QLatin1Char('e') + locale.toString(exponent) +
           format.suffix;
}

QString FormatLogTick(double tick, const PictureFormat &format, const QLocale &locale) {
    const double a = std::abs(tick);
    return a != 0.0 && (a < exponentBelow || a > exponentBeyond)
               ? FormatExponent(tick, format, locale)
               : FormatPicture(tick, format, locale);
}

const QFontMetrics &LabelAdvances::metrics(const QFont &font) {
    if (!mMetrics || !(font == mFont)) {
        mFont = font;
        mMetrics.emplace(font);
        mAdvances.clear();
    }
    return *mMetrics;
}

int LabelAdvances::of(const QFont &font, const QString &text) {
    const QFontMetrics &measure = metrics(font);
    if (const auto known = mAdvances.constFind(text); known != mAdvances.constEnd())
        return *known;
    if (mAdvances.size() >= 256) // a range that moves brings new labels at every replot
        mAdvances.clear();
    return *mAdvances.insert(text, measure.horizontalAdvance(text));
}

QString TickLabels::of(double tick, Writer write, const PictureFormat &format,
                       const QLocale &locale) {
    if (write != mWriter || locale != mLocale) {
        mWriter = write;
        mLocale = locale;
        mLabels.clear();
    }
    const quint64 key = std::bit_cast<quint64>(tick);
    if (const auto known = mLabels.constFind(key); known != mLabels.constEnd())
        return *known;
    if (mLabels.size() >= 256) // a range that moves brings new ticks at every replot
        mLabels.clear();
    const QString group = locale.groupSeparator();
    if (format.grouping && (group == QStringLiteral(",") || group == QStringLiteral("."))) {
        PictureFormat ungrouped = format;
        ungrouped.grouping = false;
        return *mLabels.insert(key, write(tick, ungrouped, locale));
    }
    return *mLabels.insert(key, write(tick, format, locale));
}

PictureTicker::PictureTicker(const QString &picture, double minStep)
    : mFormat(ParsePicture(picture)), mMinStep(minStep) {}

double PictureTicker::getTickStep(const QCPRange &range) {
    mLastStep = std::max(QCPAxisTicker::getTickStep(range), mMinStep);
    mExponent = NeedsExponentForm(range);
    return mLastStep;
}

QString PictureTicker::getTickLabel(double tick, const QLocale &locale, QChar, int) {
    // Ticks are multiples of the step; a rounding residue next to zero is zero.
    if (std::abs(tick) < mLastStep * 1e-9)
        tick = 0.0;
    const TickLabels::Writer plain = FormatPicture;
    return mLabels.of(tick, mExponent ? FormatExponent : plain, mFormat, locale);
}

double AngleTicker::getTickStep(const QCPRange &range) {
    const double step = PictureTicker::getTickStep(range);
    if (!(step >= 15.0))
        return step;
    // 45·2^k, the nearest on a log scale
    return 45.0 * std::exp2(std::max(0.0, std::round(std::log2(step / 45.0))));
}

double SpacedTicker::getTickStep(const QCPRange &range) {
    double step = QCPAxisTicker::getTickStep(range);
    if (!mAxis || !mAxis->axisRect() || !(step > 0) || !(range.size() > 0))
        return step;
    const bool horizontal = mAxis->orientation() == Qt::Horizontal;
    const QRect area = mAxis->axisRect()->rect();
    const double length = horizontal ? area.width() : area.height();
    if (length <= 0)
        return step;
    const QFont font = mAxis->tickLabelFont();
    const QLocale locale = mAxis->parentPlot() ? mAxis->parentPlot()->locale() : ShownLocale();
    const QString format = mAxis->numberFormat();
    const QChar formatChar = format.isEmpty() ? QLatin1Char('g') : format.at(0);
    double extent = mAdvances.metrics(font).height();
    if (horizontal)
        for (double v : {range.lower, range.upper, 0.5 * (range.lower + range.upper)})
            extent = std::max<double>(
                extent,
                mAdvances.of(font, getTickLabel(v, locale, formatChar, mAxis->numberPrecision())));
    constexpr double gapPixels = 10;
    while (length * step / range.size() < extent + gapPixels && step < range.size()) {
        const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / decade;
        step = (mantissa < 1.5 ? 2.0 : mantissa < 3.5 ? 5.0 : 10.0) * decade;
    }
    return step;
}

PictureLogTicker::PictureLogTicker(const QString &picture) : mFormat(ParsePicture(picture)) {}

QString PictureLogTicker::getTickLabel(double tick, const QLocale &locale, QChar, int) {
    return mLabels.of(tick, FormatLogTick, mFormat, locale);
}

int PictureLogTicker::decadesPerLabel(const QCPRange &range, double decades) const {
    if (!mAxis || !mAxis->axisRect())
        return 1;
    double length = mAxis->axisRect()->width();
    if (length <= 0 && mAxis->parentPlot())
        length = mAxis->parentPlot()->width(); // not laid out yet
    if (length <= 0)
        return 1;
    // The widest labels are at the ends of the range and of the plain form.
    const QLocale locale = mAxis->parentPlot() ? mAxis->parentPlot()->locale() : ShownLocale();
    const QFont font = mAxis->tickLabelFont();
    double widest = 0;
    for (double v : {range.lower, range.upper, exponentBelow, exponentBeyond})
        if (v >= range.lower && v <= range.upper) {
            const double decade = std::pow(10.0, std::round(std::log10(v)));
            widest = std::max<double>(
                widest, mAdvances.of(font, mLabels.of(decade, FormatLogTick, mFormat, locale)));
        }
    constexpr double gapPixels = 10;
    const double perDecade = length / std::max(decades, 1e-9);
    for (int mantissa = 1;; mantissa *= 10)
        for (int m : {1, 2, 3, 5}) {
            const int step = m * mantissa;
            if (perDecade * step >= widest + gapPixels || step >= 100000)
                return step;
        }
}

QVector<double> PictureLogTicker::createTickVector(double, const QCPRange &range) {
    QVector<double> ticks;
    if (!(range.lower > 0) || !(range.upper > range.lower) || !std::isfinite(range.upper))
        return ticks;
    const double lo = std::log10(range.lower), hi = std::log10(range.upper);
    mDecadeStep = decadesPerLabel(range, hi - lo);
    const double step = mDecadeStep;
    // One tick beyond each end, for the sub ticks; pow(10, k) with an integer k is exact enough
    // for the labels, which are written from the tick.
    for (double k = std::floor(lo / step) * step; k <= std::ceil(hi / step) * step; k += step)
        ticks.append(std::pow(10.0, k));
    return ticks;
}

QVector<double> PictureLogTicker::createSubTickVector(int, const QVector<double> &ticks) {
    QVector<double> sub;
    if (mDecadeStep == 1) {
        for (int i = 0; i + 1 < ticks.size(); ++i)
            for (int j = 2; j <= 9; ++j)
                sub.append(ticks[i] * j);
    } else if (mDecadeStep <= 10) {
        for (int i = 0; i + 1 < ticks.size(); ++i)
            for (int j = 1; j < mDecadeStep; ++j)
                sub.append(ticks[i] * std::pow(10.0, j));
    }
    return sub;
}
