#include "charts/LabelPlacer.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>
#include <span>

using Corner = LabelPlacer::Corner;

namespace {
// A plot area of 200 × 100 pixels and labels of 20 × 10: a label centred on (50, 50) spans
// 40..60 × 45..55, and keeps 3 pixels of room across and 2 down from boxes taken before it.
const QRectF area(0, 0, 200, 100);
const QSizeF size(20, 10);
constexpr double reach = 3;

LabelPlacer placerWith(const QList<QRectF> &kept, const QPolygonF &line,
                       const QList<QPointF> &dots) {
    LabelPlacer placer(area);
    for (const QRectF &r : kept)
        placer.keepOff(r);
    placer.avoidLine({line});
    placer.avoidDots(reach, {dots.begin(), dots.end()});
    return placer;
}
} // namespace

class LabelPlacerTest : public QObject {
    Q_OBJECT
private slots:
    void centredOnTheFirstFreeAnchor_data() {
        QTest::addColumn<QList<QRectF>>("kept");
        QTest::addColumn<QPolygonF>("line");
        QTest::addColumn<QList<QPointF>>("dots");
        QTest::addColumn<QList<QPointF>>("anchors");
        QTest::addColumn<int>("chosen"); // index into anchors, -1 for none

        const QList<QPointF> two{{50, 50}, {150, 50}};
        QTest::addRow("free") << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{} << two << 0;
        QTest::addRow("no anchor")
            << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{} << QList<QPointF>{} << -1;
        QTest::addRow("over the area's edge") << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{}
                                              << QList<QPointF>{{5, 50}, {150, 50}} << 1;
        QTest::addRow("box taken within its room")
            << QList<QRectF>{{62, 45, 10, 10}} << QPolygonF{} << QList<QPointF>{} << two << 1;
        QTest::addRow("box taken beyond its room")
            << QList<QRectF>{{64, 45, 10, 10}} << QPolygonF{} << QList<QPointF>{} << two << 0;
        QTest::addRow("box taken below within its room")
            << QList<QRectF>{{40, 56, 20, 10}} << QPolygonF{} << QList<QPointF>{} << two << 1;
        QTest::addRow("line across")
            << QList<QRectF>{} << QPolygonF{{0, 0}, {100, 100}} << QList<QPointF>{} << two << 1;
        QTest::addRow("line beside, no room kept")
            << QList<QRectF>{} << QPolygonF{{61, 0}, {61, 100}} << QList<QPointF>{} << two << 0;
        QTest::addRow("line through both")
            << QList<QRectF>{} << QPolygonF{{0, 45}, {200, 55}} << QList<QPointF>{} << two << -1;
        QTest::addRow("dot within reach")
            << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{{62, 50}} << two << 1;
        QTest::addRow("dot out of reach")
            << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{{64, 50}} << two << 0;
        QTest::addRow("dots unsorted, one on each")
            << QList<QRectF>{} << QPolygonF{} << QList<QPointF>{{150, 50}, {50, 50}} << two << -1;
    }
    void centredOnTheFirstFreeAnchor() {
        QFETCH(QList<QRectF>, kept);
        QFETCH(QPolygonF, line);
        QFETCH(QList<QPointF>, dots);
        QFETCH(QList<QPointF>, anchors);
        QFETCH(int, chosen);
        LabelPlacer placer = placerWith(kept, line, dots);
        const std::optional<QRectF> box =
            placer.takeCentred(size, {anchors.constData(), std::size_t(anchors.size())});
        QCOMPARE(box.has_value(), chosen >= 0);
        if (!box)
            return;
        QCOMPARE(*box, QRectF(anchors[chosen] - QPointF(10, 5), size));
        // Taken: a second label on the same spot finds no room.
        QVERIFY(!placer.takeCentred(size, {&anchors[chosen], 1}));
    }

    void besideThePointInTheFirstFreeCorner_data() {
        QTest::addColumn<QList<QRectF>>("kept");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QRectF>("expected"); // empty for none

        // Beside (100, 50), 5 pixels off on each axis, tried below right, above left, above
        // right, below left.
        const QRectF belowRight(105, 55, 20, 10), aboveLeft(75, 35, 20, 10),
            aboveRight(105, 35, 20, 10), belowLeft(75, 55, 20, 10);
        QTest::addRow("first corner") << QList<QRectF>{} << QPointF(100, 50) << belowRight;
        QTest::addRow("first taken") << QList<QRectF>{belowRight} << QPointF(100, 50) << aboveLeft;
        QTest::addRow("right side taken")
            << QList<QRectF>{{105, 0, 50, 100}, aboveLeft} << QPointF(100, 50) << belowLeft;
        QTest::addRow("all taken")
            << QList<QRectF>{{60, 20, 80, 60}} << QPointF(100, 50) << QRectF();
        QTest::addRow("low in the area, only above fits")
            << QList<QRectF>{} << QPointF(100, 90) << QRectF(75, 75, 20, 10);
        QTest::addRow("in the bottom left corner, only above right fits")
            << QList<QRectF>{} << QPointF(10, 90) << QRectF(15, 75, 20, 10);
    }
    void besideThePointInTheFirstFreeCorner() {
        QFETCH(QList<QRectF>, kept);
        QFETCH(QPointF, at);
        QFETCH(QRectF, expected);
        LabelPlacer placer = placerWith(kept, {}, {});
        static constexpr Corner order[] = {Corner::BelowRight, Corner::AboveLeft,
                                           Corner::AboveRight, Corner::BelowLeft};
        const std::optional<QRectF> box = placer.takeBeside(at, size, 5, order);
        QCOMPARE(box.value_or(QRectF()), expected);
    }

    // Points outside the box or not numbers break the line; a piece of one point is no line.
    void linePiecesBreakAtGaps_data() {
        QTest::addColumn<QList<QPointF>>("points"); // NaN x: close() instead of a point
        QTest::addColumn<QList<QPolygonF>>("pieces");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("whole") << QList<QPointF>{{1, 1}, {2, 2}, {3, 1}}
                               << QList<QPolygonF>{{{1, 1}, {2, 2}, {3, 1}}};
        QTest::addRow("outside") << QList<QPointF>{{1, 1}, {2, 2}, {300, 1}, {3, 3}, {4, 4}}
                                 << QList<QPolygonF>{{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}};
        QTest::addRow("not a number, which a rectangle says it contains")
            << QList<QPointF>{{1, 1}, {2, 2}, {1, nan}, {3, 3}, {4, 4}}
            << QList<QPolygonF>{{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}};
        QTest::addRow("infinite") << QList<QPointF>{{1, 1}, {inf, 2}, {3, 3}, {4, 4}}
                                  << QList<QPolygonF>{{{3, 3}, {4, 4}}};
        QTest::addRow("closed between curves")
            << QList<QPointF>{{1, 1}, {2, 2}, {nan, 0}, {3, 3}, {4, 4}}
            << QList<QPolygonF>{{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}};
        QTest::addRow("single points")
            << QList<QPointF>{{1, 1}, {nan, 0}, {2, 2}} << QList<QPolygonF>{};
    }
    void linePiecesBreakAtGaps() {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPolygonF>, pieces);
        LinePieces line(area);
        for (QPointF p : points)
            if (std::isnan(p.x()))
                line.close();
            else
                line.add(p);
        const std::vector<QPolygonF> taken = line.take();
        QCOMPARE(QList<QPolygonF>(taken.begin(), taken.end()), pieces);
    }
};

QTEST_APPLESS_MAIN(LabelPlacerTest)
#include "LabelPlacer_t.moc"
