#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

// What the window shows after the repaints it was given, against the window drawn afresh: a
// repaint that draws only part of a widget must leave the same picture.
inline QImage OnScreen(QWidget &window) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
inline QImage DrawnAfresh(QWidget &window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
