// The news text fetched over HTTPS once per run and printed into the console.

#include "access/WindowAccess.h"
#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "BuildInfo.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace
{

QUrl &newsUrlStorage()
{
    static QUrl url(QString::fromUtf8(BuildInfo::NewsUrl), QUrl::TolerantMode);
    return url;
}

} // namespace

void Kelvor::setNewsUrl(const QUrl &url)
{
    newsUrlStorage() = url;
}

QUrl Kelvor::newsUrl()
{
    return newsUrlStorage();
}

void Kelvor::GetNews()
{
    // The request is made as soon as the event loop runs, right after the window has been
    // shown: setting up TLS (the library, the system's trusted certificates) would otherwise
    // delay the first sight of the window, and the answer comes later anyway.
    QTimer::singleShot(0, this, &Kelvor::requestNews);
}

void Kelvor::requestNews()
{
    // The manager has no parent: it is released after the one answer, or together with the
    // window if the window goes first. In that case it is cut off from the handler before
    // it is deleted, so an aborted reply can never reach a half-destroyed window.
    auto *manager = new QNetworkAccessManager();
    connect(this, &QObject::destroyed, manager, [manager] {
        manager->disconnect();
        delete manager;
    });

    connect(manager, &QNetworkAccessManager::finished, this, [this, manager](QNetworkReply *reply) {
        QString note;
        if (reply->error() != QNetworkReply::NoError) {
            note = QStringLiteral("<Kelvor> News nicht erreichbar!");
        } else {
            QByteArray body = reply->readAll();
            const int nul = body.indexOf('\0');
            if (nul >= 0)
                body.truncate(nul);
            note = QString::fromUtf8(body);
        }
        // Shown raw: neither ANSI-rendered nor logged, and the view is left where it is. It is
        // heard too, as the game's text is.
        session->showNote(note);
        m_access->announce(note);
        reply->deleteLater();
        manager->deleteLater();
    });

    QNetworkRequest request(newsUrl());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);
    manager->get(request);
}
