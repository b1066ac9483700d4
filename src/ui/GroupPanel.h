#pragma once

#include <QGroupBox>

#include <optional>
#include <vector>

// A group box that repaints where a slider or a box it holds changed as a few fills, one a
// band of rows, of the colours the style gives the frame there, instead of drawing the whole
// frame and its title clipped to those pixels. The same pixels: each row's colour and the
// columns it holds unchanged are read from the box drawn whole, and a repaint that reaches
// beyond them draws the box as QGroupBox does.
class GroupPanel : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    // Whether a repaint of `rect` (the box's pixels) is filled rather than drawn.
    bool fills(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the style's drawing of the box follows from.
    struct Look {
        QSize size;
        QString title;
        QFont font;
        qint64 palette = 0;
        const void *style = nullptr;
        bool enabled = false, active = false, flat = false, checkable = false, checked = false;
        int alignment = 0;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    // Of one row: the columns round the middle that the style draws in one colour.
    struct Row {
        int left = 0, right = -1;
        QColor colour;
    };
    void readRows();

    std::optional<Look> mLook;
    std::vector<Row> mRows;
};
