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
// The smallest frames they accept.
const QSize leastFrame(200, 200), leastBodeFrame(400, 400);
const QPoint stepAt(439, 219), bodeAt(732, 110), blackAt(683, 274), polesAt(620, 380);
const QRect large(0, 0, 1920, 1040), medium(0, 0, 1600, 975), small(0, 0, 1024, 768);

// A virtual desktop of four screens, side by side: 1920 × 1080, 1024 × 768, then the classroom
// projectors' 1366 × 768 and 1280 × 800.
const char *screens = R"({
    "windowFrameMargins": true,
    "screens": [
        {"name": "large", "x": 0, "y": 0, "width": 1920, "height": 1080,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "small", "x": 1920, "y": 0, "width": 1024, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "1366", "x": 2944, "y": 0, "width": 1366, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "1280", "x": 4310, "y": 0, "width": 1280, "height": 800,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

    struct Window {
        QSize design, minimum;
        QPoint stood;
    };
    // Shows the windows' frames one after the other as the program does, each placed when it
    // comes out, those placed before tiled again if need be, a window with no room left where it
    // stood; then says how each one ends: "F" at its design size and clear of the others, "R"
    // clear of them but shrunk, "O" over part of the others, their title bars in sight, "T" over
    // a title bar too, for want of room; "S" left where it stood.
    static QString Outcomes(const QRect &main, const QRect &available,
                            const std::vector<Window> &windows, std::vector<QRect> &frames) {
        std::vector<Tile> tiles;
        std::vector<std::size_t> placed; // the windows of `tiles`
        QString outcome(int(windows.size()), QLatin1Char('S'));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const Window &w = windows[i];
            const Tile added{QRect(w.stood, w.design), w.design, w.minimum, true};
            const auto arranged = Arrange(main, available, tiles, added, 24);
            if (!arranged)
                continue; // over the main window anyway: not one to keep clear of
            if (arranged->size() != tiles.size() + 1)
                return QStringLiteral("lost");
            tiles.push_back(added);
            placed.push_back(i);
            for (std::size_t k = 0; k < tiles.size(); ++k)
                tiles[k].frame = (*arranged)[k];
        }
        frames.clear();
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const QRect &frame = tiles[k].frame;
            frames.push_back(frame);
            // Wherever it goes, it is on the screen, leaves the main window uncovered, and is
            // no smaller than it can be, nor larger than designed.
            if (!available.contains(frame) || frame.intersects(main))
                return QStringLiteral("covering");
            const QSize size = frame.size(), design = tiles[k].design;
            if (size.width() > design.width() || size.height() > design.height() ||
                size.width() < tiles[k].minimum.width() ||
                size.height() < tiles[k].minimum.height())
                return QStringLiteral("size");
            bool over = false, title = false;
            for (std::size_t j = 0; j < tiles.size(); ++j) {
                if (j == k)
                    continue;
                const QRect &other = tiles[j].frame;
                over = over || other.intersects(frame);
                // Those that came out later stand above it: its title bar's start stays in sight.
                const QRect barStart(frame.topLeft(), QSize(72, 24));
                if (j > k && other.intersects(barStart))
                    return QStringLiteral("hidden");
                if (j < k)
                    title =
                        title || frame.intersects(QRect(other.topLeft(), QSize(other.width(), 24)));
            }
            outcome[int(placed[k])] = title ? 'T' : over ? 'O' : size == design ? 'F' : 'R';
        }
        return outcome;
    }

private slots:
    void placement_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QString>("outcomes");
        QTest::addRow("1920 x 1080: room for all four") << large << mainFrame << "FFFF";
        QTest::addRow("1600 x 1000: tiled, two of them shrunk") << medium << mainFrame << "RFRF";
        QTest::addRow("1366 x 768: tiled, shrunk") << QRect(0, 0, 1366, 736) << mainFrame << "RRRR";
        QTest::addRow("1280 x 800: tiled, shrunk") << QRect(0, 0, 1280, 768) << mainFrame << "RRRR";
        QTest::addRow("1024 x 768: cascaded beside it") << small << mainFrame << "OOOO";
        QTest::addRow("800 x 600: no room") << QRect(0, 0, 800, 600) << mainFrame << "SSSS";
        QTest::addRow("main window moved low: beside it")
            << large << QRect(0, 470, 370, 568) << "FFFF";
        QTest::addRow("main window partly off the screen: where they stood")
            << large << QRect(0, 500, 370, 568) << "SSSS";
        QTest::addRow("main window at the right edge: left of it")
            << QRect(0, 0, 1920, 1200) << QRect(1500, 0, 370, 568) << "FFFF";
        QTest::addRow("main window at the top, narrow sides: tiled below it")
            << QRect(0, 0, 1280, 1200) << QRect(450, 0, 370, 568) << "RRRR";
        QTest::addRow("second screen")
            << QRect(1920, 0, 1024, 768) << mainFrame.translated(1920, 0) << "OOOO";
    }
    void placement() {
        QFETCH(QRect, available);
        QFETCH(QRect, main);
        QFETCH(QString, outcomes);
        std::vector<QRect> frames;
        QCOMPARE(Outcomes(main, available,
                          {{stepFrame, leastFrame, stepAt},
                           {bodeFrame, leastBodeFrame, bodeAt},
                           {blackFrame, leastFrame, blackAt},
                           {polesFrame, leastFrame, polesAt}},
                          frames),
                 outcomes);
        // Alongside, they start level with the main window, or higher for want of room.
        if (!frames.empty() && frames.front().left() > main.right())
            QVERIFY(frames.front().top() <= main.top());
    }

    // The program itself, every box ticked: the main window's frame, and every title bar, in
    // sight on each screen.
    void resultWindowsLeaveTheMainWindowUncovered_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("left");
        QTest::addRow("large screen") << "large" << 0;
        QTest::addRow("small screen") << "small" << 1920;
        QTest::addRow("1366 x 768") << "1366" << 2944;
        QTest::addRow("1280 x 800") << "1280" << 4310;
    }
    void resultWindowsLeaveTheMainWindowUncovered() {
        QFETCH(QString, screen);
        QFETCH(int, left);
        SetMessageHook([](MessageKind, const QString &, const QString &) {});
        auto p = std::make_unique<Program>();
        p->Form1.move(p->Form1.pos() + QPoint(left, 0));
        p->Form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->Form1));
        QCOMPARE(p->Form1.screen()->name(), screen);
        const QRect main = p->Form1.frameGeometry();
        for (QCheckBox *box :
             {p->Form1.CBU, p->Form1.CBE, p->Form1.CbBode, p->Form1.CbBlack, p->Form1.CbPoles})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
        const std::vector<QWidget *> shown = {&p->Form2, &p->Form5, &p->Form3, &p->FormPoles};
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QWidget *w = shown[i];
            QVERIFY(w->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const QRect frame = w->frameGeometry();
            QVERIFY2(!frame.intersects(main), qPrintable(w->windowTitle()));
            QVERIFY2(p->Form1.screen()->availableGeometry().contains(frame),
                     qPrintable(w->windowTitle()));
            // Its title bar's start, with the icon and the title, is under none of those above it.
            const QRect titleStart(frame.topLeft(), QSize(72, w->y() - frame.y()));
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[j]->frameGeometry().intersects(titleStart),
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
