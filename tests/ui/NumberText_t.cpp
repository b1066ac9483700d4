#include "Errors.h"
#include "NumberText.h"

#include <QLocale>
#include <QTest>

namespace {
template <class Convert> QString messageOf(Convert convert) {
    try {
        convert();
    } catch (const ConversionError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
} // namespace

class NumberTextTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formatsWithFifteenDigits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addRow("integer") << 1000.0 << "1000";
        QTest::addRow("decimal") << 0.01 << "0.01";
        QTest::addRow("grid step") << 5.545 << "5.545";
        QTest::addRow("fifteen digits") << 1.0 / 3 << "0.333333333333333";
        QTest::addRow("small") << 1.5e-7 << "1.5E-7";
        QTest::addRow("large") << 1e20 << "1E20";
        QTest::addRow("negative") << -2.5 << "-2.5";
    }
    void formatsWithFifteenDigits() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatGeneral(value), text);
    }

    void followsTheLocaleSeparator() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(FormatGeneral(0.01), QStringLiteral("0,01"));
        QCOMPARE(ToDouble(QStringLiteral("0,5")), 0.5);
        QVERIFY_THROWS_EXCEPTION(ConversionError, ToDouble(QStringLiteral("0.5")));
        QCOMPARE(ToDoubleC(QStringLiteral("0.5")), 0.5); // start-up texts ignore the locale
    }

    void refusesWhatIsNotANumber() {
        for (const char *text : {"", "  ", "abc", "nan", "inf", "0x10", "1e99999", "é"})
            QVERIFY_THROWS_EXCEPTION(ConversionError, ToDouble(QString::fromUtf8(text)));
        QCOMPARE(ToInteger(QStringLiteral(" 200 ")), 200LL);
        QVERIFY_THROWS_EXCEPTION(ConversionError, ToInteger(QStringLiteral("2.5")));
        try {
            ToDouble(QStringLiteral("abc"));
        } catch (const ConversionError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("'abc' n'est pas une valeur numérique correcte"));
        }
    }

    // A pasted page would make the message box taller than the screen.
    void quotesALongTextShortened_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quote");
        const QString line(64, QLatin1Char('x'));
        QTest::addRow("64 characters") << line << line;
        QTest::addRow("65 characters") << line + "y" << line + "…";
        QTest::addRow("a page") << QStringLiteral("7 ").repeated(50000)
                                << QStringLiteral("7 ").repeated(32) + "…";
        // An emoji is two UTF-16 units: never cut between them.
        QTest::addRow("emoji across the cut") << line.left(63) + "😀😀" << line.left(63) + "…";
    }
    void quotesALongTextShortened() {
        QFETCH(QString, text);
        QFETCH(QString, quote);
        const QString message = "'" + quote + "' n'est pas une valeur numérique correcte";
        QCOMPARE(messageOf([&] { ToDouble(text); }), message);
        QCOMPARE(messageOf([&] { ToInteger(text); }), message);
    }
};

QTEST_GUILESS_MAIN(NumberTextTest)
#include "NumberText_t.moc"
