#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <new>
#include <stdexcept>

namespace {
enum class Thrown { BadAlloc, Runtime, Other };
} // namespace
Q_DECLARE_METATYPE(Thrown)

class ApplicationTest : public QObject {
    Q_OBJECT

    struct Shown {
        MessageKind kind;
        QString title, text;
    };
    std::vector<Shown> shown;

private slots:
    void init() {
        shown.clear();
        SetMessageHook([this](MessageKind kind, const QString &title, const QString &text) {
            shown.push_back({kind, title, text});
        });
    }
    void cleanup() { SetMessageHook({}); }

    // A handler that throws, from a click on a window or from a timer: the user reads why, and
    // the program goes on with its windows and their state.
    void escapedExceptionsAreShown_data() {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("text");
        QTest::addRow("memory") << Thrown::BadAlloc << Texts::outOfMemory;
        QTest::addRow("own error") << Thrown::Runtime << QStringLiteral("Division par zéro");
        QTest::addRow("not an exception") << Thrown::Other << Texts::unexpectedError;
    }
    void escapedExceptionsAreShown() {
        QFETCH(Thrown, thrown);
        QFETCH(QString, text);
        SetUpApplication(*qApp);
        Program program;
        program.Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.Form1));
        const QString den = program.Form1.EdDen->text();
        const auto raise = [thrown] {
            switch (thrown) {
            case Thrown::BadAlloc:
                throw std::bad_alloc();
            case Thrown::Runtime:
                throw std::runtime_error("Division par zéro");
            case Thrown::Other:
                throw 42;
            }
        };
        QPushButton *button = program.Form3.BtPrint;
        disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        connect(button, &QPushButton::clicked, raise);
        program.Form3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.Form3));
        QTest::mouseClick(button, Qt::LeftButton);
        QTimer::singleShot(0, raise);
        bool later = false;
        QTimer::singleShot(1, [&later] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(shown.size(), std::size_t(2));
        for (const Shown &s : shown) {
            QCOMPARE(s.kind, MessageKind::Exception);
            QCOMPARE(s.title, QStringLiteral("PID"));
            QCOMPARE(s.text, text);
        }
        QVERIFY(program.Form1.isVisible() && program.Form3.isVisible());
        QCOMPARE(program.Form1.EdDen->text(), den);
    }
};

// The program's own application object, as the program entry makes it.
int main(int argc, char *argv[]) {
    PidApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Application_t.moc"
