#include "config/DefaultSettings.h"
#include "mainwindow/Kelvor.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

int main(int argc, char *argv[])
{
    // Every window is drawn by Qt's raster engine; nothing uses OpenGL. Without this the X
    // platform loads the OpenGL libraries when the first window is made, the dearest part of
    // start-up after the logo. A value the player set is left alone.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);

    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));

    // Logs go below the working directory, the configuration beside the executable.
    const QString logs = QDir::currentPath() + QStringLiteral("/logs");
    if (!QDir(logs).exists())
        QDir().mkpath(logs);

    DefaultSettings();

    Kelvor window;
    window.show();
    return app.exec();
}
