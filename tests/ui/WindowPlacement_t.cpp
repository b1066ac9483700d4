#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The designed frames of the main window, the step response, Bode, Black and pole map windows
// (2 px borders, a 24 px title bar), and where the result windows stand by design.
const QRect mainFrame(175, 137, 370, 568);
const QSize stepFrame(744, 394), bodeFrame(462, 484), blackFrame(447, 423), polesFrame(464, 464);
const QPoint stepAt(439, 219), bodeAt(732, 110), blackAt(683, 274), polesAt(620, 380);
const QRect large(0, 0, 1920, 1040), medium(0, 0, 1600, 975), small(0, 0, 1024, 768);

// A virtual desktop of two screens, side by side: 1920 × 1080, then 1024 × 768.
const char *screens = R"({
    "windowFrameMargins": true,
    "screens": [
        {"name": "large", "x": 0, "y": 0, "width": 1920, "height": 1080,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "small", "x": 1920, "y": 0, "width": 1024, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

    // Shows the windows' frames one after the other as the program does, each placed when it
    // comes out, a window with no room left where it stood. "F": beside the main window and
    // clear of the others; "O": over part of the others, their title bars in sight; "T": over a
    // title bar too, for want of room; "S": left where it stood.
    static QString Outcomes(const QRect &main, const QRect &available,
                            const std::vector<std::pair<QSize, QPoint>> &windows,
                            std::vector<QRect> &frames) {
        QString outcome;
        for (const auto &[size, stood] : windows) {
            const std::optional<QPoint> at = PlaceBeside(main, available, frames, size, 24);
            const QRect frame(at.value_or(stood), size);
            if (!at) {
                outcome += 'S';
                continue; // over the main window anyway: not one to keep clear of
            } else {
                // Wherever it goes, it is on the screen and leaves the main window uncovered.
                if (!available.contains(frame) || frame.intersects(main))
                    return QStringLiteral("covering");
                bool over = false, title = false;
                for (const QRect &other : frames) {
                    title =
                        title || frame.intersects(QRect(other.topLeft(), QSize(other.width(), 24)));
                    over = over || other.intersects(frame);
                }
                outcome += title ? 'T' : over ? 'O' : 'F';
            }
            frames.push_back(frame);
        }
        return outcome;
    }

private slots:
    void placement_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QString>("outcomes");
        QTest::addRow("1920 x 1080: room for three") << large << mainFrame << "FFFO";
        QTest::addRow("1600 x 1000: two over the others") << medium << mainFrame << "FOFT";
        QTest::addRow("1024 x 768: too narrow for the step response")
            << small << mainFrame << "SFOT";
        QTest::addRow("800 x 600: no room") << QRect(0, 0, 800, 600) << mainFrame << "SSSS";
        QTest::addRow("main window moved low: beside it, then below nothing")
            << large << QRect(0, 500, 370, 568) << "FFOO";
        QTest::addRow("main window at the right edge: below it")
            << QRect(0, 0, 1920, 1200) << QRect(1500, 0, 370, 568) << "FOOT";
        QTest::addRow("second screen")
            << QRect(1920, 0, 1024, 768) << mainFrame.translated(1920, 0) << "SFOT";
    }
    void placement() {
        QFETCH(QRect, available);
        QFETCH(QRect, main);
        QFETCH(QString, outcomes);
        std::vector<QRect> frames;
        QCOMPARE(Outcomes(main, available,
                          {{stepFrame, stepAt},
                           {bodeFrame, bodeAt},
                           {blackFrame, blackAt},
                           {polesFrame, polesAt}},
                          frames),
                 outcomes);
        if (!frames.empty() && frames.front().left() > main.right()) // alongside: tops aligned
            QCOMPARE(frames.front().top(), main.top());
    }

    // The program itself: the main window's frame on the large and on the small screen.
    void resultWindowsLeaveTheMainWindowUncovered_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("room");
        QTest::addRow("large screen") << "large" << true;
        QTest::addRow("small screen") << "small" << false;
    }
    void resultWindowsLeaveTheMainWindowUncovered() {
        QFETCH(QString, screen);
        QFETCH(bool, room);
        SetMessageHook([](MessageKind, const QString &, const QString &) {});
        auto p = std::make_unique<Program>();
        if (screen == "small")
            p->Form1.move(p->Form1.pos() + QPoint(1920, 0));
        p->Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->Form1));
        QCOMPARE(p->Form1.screen()->name(), screen);
        const QRect main = p->Form1.frameGeometry();
        for (QCheckBox *box : {p->Form1.CbBode, p->Form1.CbBlack, p->Form1.CbPoles})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
        for (QWidget *w :
             std::initializer_list<QWidget *>{&p->Form2, &p->Form5, &p->Form3, &p->FormPoles}) {
            QVERIFY(w->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const bool fits = room || w != &p->Form2; // 744 px do not fit beside it on 1024
            QVERIFY2(fits ? !w->frameGeometry().intersects(main) : w->pos() == stepAt,
                     qPrintable(w->windowTitle()));
        }
        // Moved by the user, hidden and shown again: it stays where the user put it.
        p->Form5.move(40, 40);
        QTest::mouseClick(p->Form1.CbBode, Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(!p->Form5.isVisible());
        QTest::mouseClick(p->Form1.CbBode, Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(p->Form5.isVisible());
        QCOMPARE(p->Form5.pos(), QPoint(40, 40));
        SetMessageHook({});
    }
};

int main(int argc, char *argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(screens) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    SetUpApplication(app);
    WindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowPlacement_t.moc"
