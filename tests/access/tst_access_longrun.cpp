// Late in an evening: thousands of announcements have come and gone, then the player opens the
// settings. A screen reader remembers what it learnt of an object by the object's path on the
// bus (atspi_probe.py keeps that memory as it does), so no path that was once an announcement
// may ever stand for another object: the dialog and every field must still be met with their
// own roles and names, the password field as a password field.

#include "access/NotificationPoster.h"
#include "access/SpeechControl.h"
#include "config/Extras.h"
#include "tests/access/AtspiProbe.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/XTool.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSet>

using namespace fixture;
using namespace atspi;

namespace
{

QString str(const QJsonObject &o, const char *field)
{
    return o.value(QLatin1String(field)).toString();
}

} // namespace

class TestAccessLongrun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dialogKeepsItsNamesAfterThousandsOfAnnouncements();

private:
    // Takes the events since the last call, noting the paths notifications were met under.
    QJsonArray drain();

    AtspiProbe probe;
    ScratchFixture m_scratch;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<Kelvor> window;
    QSet<QString> notificationPaths;
};

void TestAccessLongrun::initTestCase()
{
    QVERIFY(probe.start());
}

void TestAccessLongrun::init()
{
    QVERIFY(m_scratch.enter());
    server.reset(new GameServer);
    window = makeWindow(true);
    QVERIFY(probe.attach());
    drain();
}

void TestAccessLongrun::cleanup()
{
    window.reset();
    server.reset();
    m_scratch.leave();
}

void TestAccessLongrun::cleanupTestCase()
{
    probe.stop();
    QFile::remove(Extras::filePath());
}

QJsonArray TestAccessLongrun::drain()
{
    const QJsonArray list = probe.events();
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        if (str(e, "role") == QLatin1String("notification") && !str(e, "path").isEmpty())
            notificationPaths.insert(str(e, "path"));
    }
    return list;
}

void TestAccessLongrun::dialogKeepsItsNamesAfterThousandsOfAnnouncements()
{
    auto *speech = window->findChild<SpeechControl *>(QStringLiteral("speechControl"));
    auto *poster = window->findChild<NotificationPoster *>();
    QVERIFY(speech && poster);
    // The quiet while below need not last the half minute a screen reader is given.
    poster->setKeepAliveMs(2000);

    // An evening's announcements, a few at a time as the announcer hands them out.
    constexpr int Count = 3000;
    for (int i = 0; i < Count; ++i) {
        speech->say(QStringLiteral("Ansage %1: Ein Ork greift an").arg(i));
        if (i % 25 == 24) {
            QCoreApplication::processEvents();
            drain();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT((drain(), !notificationPaths.isEmpty()), 20000);

    // Then a quiet while: every announcement is put away.
    QTRY_COMPARE_WITH_TIMEOUT(poster->alive(), 0, poster->keepAliveMs() + 15000);
    QCoreApplication::processEvents();
    drain();

    QDialog *settings = dialog("Settings");
    QVERIFY(settings);
    settings->show();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    auto *character = child<QLineEdit>(settings, "leChar");
    character->setFocus();
    QTRY_VERIFY(character->hasFocus());
    drain();

    // Through the fields by Tab, as the player goes: every focus is met as what it is.
    auto *password = child<QLineEdit>(settings, "lePW");
    QVERIFY(XTool::key(QStringLiteral("Tab")));
    QTRY_VERIFY(password->hasFocus());
    QVERIFY(XTool::key(QStringLiteral("Tab Tab Tab")));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("leButtonText2"));
    QJsonArray seen;
    QTRY_VERIFY([&] {
        for (const QJsonValue &v : drain())
            seen.append(v);
        int gained = 0;
        for (const QJsonValue &v : qAsConst(seen))
            gained += isFocusGained(v.toObject());
        return gained >= 4;
    }());
    QStringList focusedRoles;
    for (const QJsonValue &v : qAsConst(seen)) {
        const QJsonObject e = v.toObject();
        if (!isFocusGained(e))
            continue;
        QVERIFY2(str(e, "known_role") == str(e, "role") && str(e, "known_name") == str(e, "name"),
                 qPrintable(compact(e)));
        QVERIFY2(!notificationPaths.contains(str(e, "path")), qPrintable(compact(e)));
        QVERIFY2(!str(e, "name").isEmpty(), qPrintable(compact(e)));
        focusedRoles << str(e, "known_role");
    }
    QCOMPARE(focusedRoles.first(), QStringLiteral("password text"));

    // Every object of every window: no path that was a notification stands for anything else,
    // and what is remembered of an object is what it is.
    const QJsonArray objects = probe.objects();
    int dialogFields = 0;
    bool sawDialog = false;
    for (const QJsonValue &v : objects) {
        const QJsonObject o = v.toObject();
        if (notificationPaths.contains(str(o, "path")))
            QVERIFY2(str(o, "role") == QLatin1String("notification"), qPrintable(compact(o)));
        if (!str(o, "known_role").isEmpty())
            QVERIFY2(str(o, "known_role") == str(o, "role") && str(o, "known_name") == str(o, "name"),
                     qPrintable(compact(o)));
        if (str(o, "window") != QLatin1String("Einstellungen"))
            continue;
        if (str(o, "role") == QLatin1String("dialog"))
            sawDialog = true;
        if (o.value(QStringLiteral("focusable")).toBool() && o.value(QStringLiteral("showing")).toBool()) {
            QVERIFY2(!str(o, "name").trimmed().isEmpty(), qPrintable(compact(o)));
            ++dialogFields;
        }
    }
    QVERIFY(sawDialog);
    // Character, password, twenty button fields, the theme box and the close button.
    QVERIFY2(dialogFields >= 24, qPrintable(QString::number(dialogFields)));
    settings->close();
}

QTEST_MAIN(TestAccessLongrun)
#include "tst_access_longrun.moc"
