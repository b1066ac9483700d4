#include "AppSetup.h"
#include "ScreenCheck.h"
#include "SliderBar.h"

#include <QApplication>
#include <QGroupBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <vector>

namespace {
// The K slider in its group box, as the main window lays it out.
struct Fixture {
    QGroupBox window{QStringLiteral("Proportionnel (K)")};
    SliderBar bar{Qt::Horizontal, &window};
    Fixture() {
        window.resize(353, 73);
        bar.setGeometry(8, 16, 337, 16);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        bar.setValue(250);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("no window");
        QCoreApplication::processEvents();
    }
};
} // namespace

class SliderBarTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    // Repainting the handle's two places alone leaves the bar as a full repaint draws it: moved
    // by ones as a drag, by pages, onto the ends and off them, and after the range changed.
    void showsWhatAFullRepaintShows_data() {
        QTest::addColumn<std::vector<int>>("values");
        QTest::addColumn<int>("maximum");
        std::vector<int> drag;
        for (int v = 1; v <= 120; ++v)
            drag.push_back(v);
        QTest::newRow("drag") << drag << 0;
        QTest::newRow("jumps") << std::vector<int>{500, 430, 900, 20, 650} << 0;
        QTest::newRow("ends") << std::vector<int>{0, 1, 2, 1000, 999, 998, 1000, 0, 3} << 0;
        QTest::newRow("new range") << std::vector<int>{400, 401, 402} << 300;
    }
    void showsWhatAFullRepaintShows() {
        QFETCH(std::vector<int>, values);
        QFETCH(int, maximum);
        Fixture f;
        QGroupBox &window = f.window;
        SliderBar &bar = f.bar;
        for (int v : values) {
            bar.setValue(v);
            if (v == values.front() && maximum > 0)
                bar.setMaximum(maximum);
            QCoreApplication::processEvents();
            const QImage shown = OnScreen(window), afresh = DrawnAfresh(window);
            QCOMPARE(shown.size(), afresh.size());
            if (shown != afresh)
                QFAIL(qPrintable(QStringLiteral("stale pixels after the value %1").arg(v)));
        }
        // Paging with the keyboard moves it the same way.
        bar.setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&bar, Qt::Key_PageDown);
            QCoreApplication::processEvents();
            QVERIFY(OnScreen(window) == DrawnAfresh(window));
        }
    }

    // Hovered, pressed and dragged by the mouse, the handle leaves nothing behind either.
    void mouseDragLeavesNothingBehind() {
        Fixture f;
        QStyleOptionSlider option;
        option.initFrom(&f.bar);
        option.orientation = Qt::Horizontal;
        option.minimum = 0, option.maximum = 1000, option.pageStep = 100;
        option.sliderPosition = option.sliderValue = f.bar.value();
        QPoint at =
            f.bar.style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &f.bar)
                .center();
        // The mouse passes over first, lighting the handle up, and comes back to it.
        for (int x : {0,  7,  14,  21,  28,  35,  42,  49,  56,  63,  70,  77,  84,
                      91, 98, 105, 112, 119, 126, 133, 140, 300, 336, 320, 300, at.x()}) {
            QHoverEvent hover(QEvent::HoverMove, QPointF(x, 8), QPointF(x, 8), QPointF(x, 8));
            QCoreApplication::sendEvent(&f.bar, &hover);
            QCoreApplication::processEvents();
            QVERIFY(OnScreen(f.window) == DrawnAfresh(f.window));
        }
        QTest::mousePress(&f.bar, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(OnScreen(f.window) == DrawnAfresh(f.window));
        for (int i = 0; i < 40; ++i) {
            at += QPoint(i < 20 ? 3 : -5, 0);
            QMouseEvent move(QEvent::MouseMove, at, f.bar.mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(&f.bar, &move);
            QCoreApplication::processEvents();
            QVERIFY(OnScreen(f.window) == DrawnAfresh(f.window));
        }
        QVERIFY(f.bar.value() != 250);
        QTest::mouseRelease(&f.bar, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(OnScreen(f.window) == DrawnAfresh(f.window));
    }
};

QTEST_MAIN(SliderBarTest)
#include "SliderBar_t.moc"
