#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The offscreen platform with one 1920 × 1080 screen, where the result windows come out at their
// designed sizes beside the main window: for tests that read the charts at those sizes. To be
// called before the application object is made; `dir` holds the screen's description.
inline bool UseLargeScreen(const QTemporaryDir &dir) {
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    const QByteArray screen = R"({"screens": [{"name": "large", "x": 0, "y": 0,
        "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(screen) != screen.size())
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    return true;
}

#define QTEST_MAIN_LARGE_SCREEN(TestObject)                                                        \
    int main(int argc, char *argv[]) {                                                             \
        QTemporaryDir dir;                                                                         \
        if (!UseLargeScreen(dir))                                                                  \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
