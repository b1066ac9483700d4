#include "GroupPanel.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

GroupPanel::Look GroupPanel::look() const {
    return {size(),        title(),     font(),           palette().cacheKey(),
            style(),       isEnabled(), isActiveWindow(), isFlat(),
            isCheckable(), isChecked(), int(alignment())};
}

void GroupPanel::readRows() {
    mRows.assign(std::size_t(std::max(0, height())), Row{});
    // The box alone, as QGroupBox draws it, without what is beneath or inside it, on a
    // transparent picture: its pixels are what the style lays over whatever is beneath.
    QImage alone(size(), QImage::Format_ARGB32_Premultiplied);
    if (alone.isNull())
        return;
    alone.fill(Qt::transparent);
    {
        QStylePainter painter(&alone, this);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }
    const int middle = alone.width() / 2;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alone.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(alone.constScanLine(y));
        const QRgb p = pixels[middle];
        Row &row = mRows[std::size_t(y)];
        row.left = row.right = middle;
        while (row.left > 0 && pixels[row.left - 1] == p)
            --row.left;
        while (row.right < alone.width() - 1 && pixels[row.right + 1] == p)
            ++row.right;
        // A colour whose fill gives a transparent pixel another value than the style's would
        // not give the same pixels over the window either: that row is drawn.
        row.colour = QColor::fromRgba(qUnpremultiply(p));
        probe.fill(Qt::transparent);
        {
            QPainter painter(&probe);
            painter.fillRect(probe.rect(), row.colour);
        }
        if (probe.pixel(0, 0) != p)
            row.left = 0, row.right = -1;
    }
}

bool GroupPanel::fills(const QRect &rect) {
    // Drawn at another scale, the pixels are not those read from the box drawn at 1.
    if (devicePixelRatioF() != 1.0 || !this->rect().contains(rect))
        return false;
    const Look now = look();
    if (!mLook || !(*mLook == now)) {
        mLook = now;
        readRows();
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const Row &row = mRows[std::size_t(y)];
        if (rect.left() < row.left || rect.right() > row.right)
            return false;
    }
    return true;
}

void GroupPanel::paintEvent(QPaintEvent *event) {
    const QRect changed = event->region().boundingRect();
    if (!fills(changed)) {
        QGroupBox::paintEvent(event);
        return;
    }
    // One fill a band of rows of one colour; none where the style draws nothing.
    QPainter painter(this);
    for (int y = changed.top(); y <= changed.bottom();) {
        const QColor colour = mRows[std::size_t(y)].colour;
        int end = y + 1;
        while (end <= changed.bottom() && mRows[std::size_t(end)].colour == colour)
            ++end;
        if (colour.alpha() != 0)
            painter.fillRect(QRect(changed.left(), y, changed.width(), end - y), colour);
        y = end;
    }
}
