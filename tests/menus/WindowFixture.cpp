#include "WindowFixture.h"

#include "Config.h"
#include "DefaultSettings.h"
#include "Kelvor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace WindowFixture
{

void freshConfig()
{
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvor.kv"));
    DefaultSettings();
}

void setUserValue(const char *key, const QString &value)
{
    std::unique_ptr<QSettings> config(Config::open());
    config->beginGroup(QLatin1String(Config::GroupUser));
    config->setValue(QLatin1String(key), value);
    config->endGroup();
    config->sync();
}

SilentServer::SilentServer()
{
    listen(QHostAddress::LocalHost);
}

void SilentServer::useForNews()
{
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/kelvor/news").arg(serverPort())));
}

void closeModalSoon(std::function<void(QWidget *modal)> inspect)
{
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        inspect(modal);
        if (modal) {
            modal->close();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w) && w->isVisible())
                w->close();
        }
    });
}

} // namespace WindowFixture
