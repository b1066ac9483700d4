#pragma once

#include <qcustomplot.h>

#include <QString>

class QLabel;
class QResizeEvent;
class QTimer;

// Applies a can-resize predicate after the fact: a refused resize (outer size, frame included)
// restores the previous size and returns true; then the caller skips its layout rule.
bool RefuseResize(QWidget *window, const QResizeEvent *event, bool (*canResize)(int, int));

// The status label and its one-shot timer: enabling a running timer does not restart it.
void ShowStatus(QLabel *label, QTimer *timer, const QString &text);
void ClearStatus(QLabel *label, QTimer *timer);

// A double click on a chart: copy it, then show `text` in the status label until the timer's
// tick. A failure goes to the standard exception display.
void CopyWithStatus(QCustomPlot *chart, QLabel *label, QTimer *timer, const QString &text,
                    QWidget *parent);

// A window with one chart above its print button and status label: the chart takes the width
// and all but 1.5 button heights; button and label keep their sizes.
void LayOutChartWindow(QWidget *window, QWidget *chart, QWidget *button, QWidget *label);

// What every result window shares at creation: its designed position, a white face, and the
// one-second status timer (returned, owned by the window, not started).
QTimer *SetUpResultWindow(QWidget *window, const QPoint &designedPosition);
