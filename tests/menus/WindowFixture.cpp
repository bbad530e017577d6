#include "WindowFixture.h"

#include "Kelvor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QUrl>

namespace WindowFixture
{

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
