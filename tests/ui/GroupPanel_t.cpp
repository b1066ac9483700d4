#include "AppSetup.h"
#include "GroupPanel.h"
#include "ScreenCheck.h"
#include "SliderBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {
// The K group of the main window: its slider and its value box, in a window of the windows'
// colour.
struct Fixture {
    QWidget window;
    GroupPanel box{QStringLiteral("Proportionnel (K)"), &window};
    SliderBar bar{Qt::Horizontal, &box};
    QLineEdit value{&box};
    Fixture() {
        window.resize(369, 89);
        box.setGeometry(8, 8, 353, 73);
        bar.setGeometry(8, 16, 337, 16);
        bar.setRange(0, 1000);
        bar.setValue(250);
        value.setGeometry(136, 40, 81, 21);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("no window");
        QCoreApplication::processEvents();
    }
};
} // namespace

class GroupPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    // A drag repaints the slider's handle and the value box, beneath which the box fills its
    // frame's colours: the window shows what it shows drawn whole, and after the box's look
    // changed (disabled, flat, another title, another size), as that look drawn whole.
    void showsWhatTheBoxDrawnWholeShows_data() {
        QTest::addColumn<std::function<void(GroupPanel &)>>("change");
        QTest::newRow("as laid out") << std::function<void(GroupPanel &)>([](GroupPanel &) {});
        QTest::newRow("disabled") << std::function<void(GroupPanel &)>(
            [](GroupPanel &b) { b.setEnabled(false); });
        QTest::newRow("flat") << std::function<void(GroupPanel &)>(
            [](GroupPanel &b) { b.setFlat(true); });
        QTest::newRow("no title") << std::function<void(GroupPanel &)>(
            [](GroupPanel &b) { b.setTitle(QString()); });
        QTest::newRow("resized") << std::function<void(GroupPanel &)>(
            [](GroupPanel &b) { b.resize(b.width() - 40, b.height() + 10); });
    }
    void showsWhatTheBoxDrawnWholeShows() {
        QFETCH(std::function<void(GroupPanel &)>, change);
        Fixture f;
        const auto drag = [&](int from) {
            for (int v = from; v < from + 40; ++v) {
                f.bar.setValue(v);
                f.value.setText(QString::number(v / 100.0));
                QCoreApplication::processEvents();
                const QImage shown = OnScreen(f.window), afresh = DrawnAfresh(f.window);
                QCOMPARE(shown.size(), afresh.size());
                if (shown != afresh)
                    QFAIL(qPrintable(QStringLiteral("stale pixels after the value %1").arg(v)));
            }
        };
        drag(250);
        // The fills stood in for the frame's drawing.
        QVERIFY(f.box.fills(f.bar.geometry()));
        QVERIFY(f.box.fills(f.value.geometry()));
        change(f.box);
        QCoreApplication::processEvents();
        drag(300);
    }
};

QTEST_MAIN(GroupPanelTest)
#include "GroupPanel_t.moc"
