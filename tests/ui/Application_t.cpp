#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>

namespace {
enum class Thrown { BadAlloc, Runtime, Other };
} // namespace
Q_DECLARE_METATYPE(Thrown)

// Throws from its own event handler.
class Thrower : public QWidget {
public:
    Thrower(std::function<void()> raise, QWidget *parent)
        : QWidget(parent), raise(std::move(raise)) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            raise();
        return QWidget::event(e);
    }

private:
    std::function<void()> raise;
};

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

    // A handler that throws, in a window or from a timer: the user reads why, and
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
        // An event to a widget of a window, and a timer. Qt's own frames are built without
        // exceptions: a guard they hold on the way (a button's click has one) would leak under
        // the sanitizers, so the handlers here are reached without one.
        auto *widget = new Thrower(raise, &program.Form3);
        program.Form3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.Form3));
        QCoreApplication::postEvent(widget, new QEvent(QEvent::User));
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

    // Caught by a window's own handler, as a run's is: in French too.
    void aHandlerOutOfMemorySaysSoInFrench() {
        ShowException(nullptr, std::bad_alloc());
        ShowException(nullptr, std::runtime_error("Division par zéro"));
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[0].text, Texts::outOfMemory);
        QCOMPARE(shown[1].text, QStringLiteral("Division par zéro"));
    }
};

// The program's own application object, as the program entry makes it.
int main(int argc, char *argv[]) {
    PidApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Application_t.moc"
