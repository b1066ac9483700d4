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
        QTest::addRow("fifteen digits") << 0.333333333333333 << "0.333333333333333";
        QTest::addRow("small") << 1.5e-7 << "1.5E-7";
        QTest::addRow("large") << 1e20 << "1E20";
        QTest::addRow("negative") << -2.5 << "-2.5";
    }
    void formatsWithFifteenDigits() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatGeneral(value), text);
    }

    // 15 digits where they read back; otherwise the shortest text that does.
    void readsBackToTheSameDouble_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addRow("one ulp above 1, twice") << 1.0000000000000004 << "1.0000000000000004";
        QTest::addRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::addRow("one third") << 1.0 / 3 << "0.3333333333333333";
        QTest::addRow("just below 1") << 0.99999999999999989 << "0.9999999999999999";
        QTest::addRow("small, 17 digits") << 1.0000000000000002e-7 << "1.0000000000000002E-7";
        QTest::addRow("least subnormal") << 4.9406564584124654e-324 << "4.94065645841247E-324";
        QTest::addRow("the reader's largest") << 1.6999999999999997e308 << "1.6999999999999997E308";
        QTest::addRow("typed with 15 digits") << 123456.789012345 << "123456.789012345";
        QTest::addRow("negative zero") << -0.0 << "-0";
    }
    void readsBackToTheSameDouble() {
        QFETCH(double, value);
        QFETCH(QString, text);
        for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::French, QLocale::France)}) {
            QLocale::setDefault(locale);
            const QString shown = FormatGeneral(value);
            QCOMPARE(shown, QString(text).replace(u'.', QLatin1Char(LocaleDecimalSeparator())));
            QCOMPARE(ToDouble(shown), value);
        }
    }

    // A box whose number is read as a multiple of the value (milliseconds for seconds).
    void readsBackThroughAFactor() {
        for (const double dt : {0.01, 1.7e-5, 1.4999999999999999e-05, 4.9999999999999996e-06}) {
            const QString shown =
                FormatReadingBack(dt * 1000, [dt](double ms) { return ms * 0.001 == dt; });
            QCOMPARE(ToDouble(shown) * 0.001, dt);
        }
        QCOMPARE(FormatReadingBack(10.0, [](double ms) { return ms * 0.001 == 0.01; }), "10");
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
