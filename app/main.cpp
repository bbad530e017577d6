#include "DefaultSettings.h"
#include "Kelvor.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

int main(int argc, char *argv[])
{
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
