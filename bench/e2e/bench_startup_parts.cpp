// Where start-up time goes: the steps of the client's start, each timed in a fresh process of
// its own (first-time costs such as loading a library or decoding an image land where they
// happen), median of several processes. Run under an X server with real painting:
//   tools/x11-run.sh --screen 1920x1200 -- env QT_QPA_PLATFORM=xcb
//   build/benchbin/bench_startup_parts/bench_startup_parts [runs]
//
// Two kinds of child process:
//   whole   the start as the program does it: application object, fonts, logs folder and
//           configuration, the main window's constructor, and showing it until the window is
//           exposed on the X server;
//   parts   the pieces of the main window's constructor done on their own, in the
//           constructor's order, right after the application object and the fonts: the logo,
//           the about and settings dialogs, the vault and configuration, and the news
//           request's TLS set-up.

#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "crypto/Crypto.h"
#include "dialogs/Info.h"
#include "dialogs/Settings.h"
#include "mainwindow/Kelvor.h"
#include "resources/Logo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

class Laps
{
public:
    Laps() { timer.start(); }
    void lap(const char *name)
    {
        std::printf("%s\t%.3f\n", name, timer.nsecsElapsed() / 1e6);
        std::fflush(stdout);
        timer.restart();
    }

private:
    QElapsedTimer timer;
};

int wholeChild(int argc, char *argv[])
{
    // The news go nowhere: only the set-up of the request is part of start-up.
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:9/kelvor/news")));
    Laps laps;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    laps.lap("application object (X connection, platform plugin)");
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));
    laps.lap("font registration");
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/logs"));
    DefaultSettings();
    laps.lap("logs folder and configuration file");
    auto window = std::make_unique<Kelvor>();
    laps.lap("main window constructor");
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    laps.lap("show until exposed (window created, mapped)");
    return 0;
}

int partsChild(int argc, char *argv[])
{
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));
    DefaultSettings();
    Laps laps;
    Logo::icon();
    laps.lap("  logo decoded (window icons, about picture)");
    auto info = std::make_unique<Info>();
    laps.lap("  about dialog");
    auto settings = std::make_unique<Settings>();
    laps.lap("  settings dialog");
    auto vault = std::make_unique<Crypto::Crypto>();
    std::unique_ptr<QSettings> config(Config::open());
    laps.lap("  vault and configuration object");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:9/kelvor/news")));
    request.setSslConfiguration(tls);
    laps.lap("  news request: TLS configuration and manager");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0 && argc > 2) {
        return qstrcmp(argv[2], "whole") == 0 ? wholeChild(argc, argv) : partsChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir work;
    QMap<QString, std::vector<double>> times;
    QStringList order;
    for (int i = 0; i <= runs; ++i) {
        for (const char *kind : {"whole", "parts"}) {
            QProcess child;
            child.setWorkingDirectory(work.path());
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QString::fromLatin1(kind)});
            if (!child.waitForFinished(60000)) {
                std::fprintf(stderr, "bench_startup_parts: child %s did not finish\n", kind);
                return 1;
            }
            // The first round only warms the page cache and makes the configuration file.
            if (i == 0)
                continue;
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> f = line.split('\t');
                if (f.size() != 2)
                    continue;
                const QString name = QString::fromUtf8(f[0]);
                if (!order.contains(name))
                    order << name;
                times[name].push_back(f[1].toDouble());
            }
        }
    }
    const auto median = [&times](const QString &name) {
        std::vector<double> &v = times[name];
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("start-up steps, median of %d fresh processes each (ms):\n", runs);
    double total = 0;
    for (const QString &name : order) {
        if (!name.startsWith(QLatin1Char(' '))) {
            total += median(name);
            std::printf("  %-58s %7.1f\n", qPrintable(name), median(name));
        }
    }
    std::printf("  %-58s %7.1f\n", "sum", total);
    std::printf("pieces of the main window constructor, each on its own:\n");
    for (const QString &name : order) {
        if (name.startsWith(QLatin1Char(' ')))
            std::printf("  %-58s %7.1f\n", qPrintable(name.trimmed()), median(name));
    }
    return 0;
}
