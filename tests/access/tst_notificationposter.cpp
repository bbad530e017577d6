// The notifications that carry announcements to a screen reader: the events the poster hands to
// the platform bridge, caught where the bridge would be (an update handler of our own), with
// accessibility on as a screen reader switches it on (tools/x11-run.sh --atspi).

#include "access/AccessFactory.h"
#include "access/Announcement.h"
#include "access/NotificationPoster.h"

#include <QAccessible>
#include <QApplication>
#include <QStatusBar>
#include <QTest>

namespace
{

struct Seen {
    QAccessible::Event type;
    QObject *object;
    QString name; // the object's accessible name as the event goes out
};

QList<Seen> &seen()
{
    static QList<Seen> list;
    return list;
}

void bridge(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    seen().append({event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString()});
}

} // namespace

class TestNotificationPoster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void objectsAreKeptAndTakenInTurn();
    void emptyTextIsNotShown();
};

void TestNotificationPoster::initTestCase()
{
    AccessFactory::install();
    QAccessible::installUpdateHandler(&bridge);
    // Qt asks the accessibility bus whether a screen reader is on, and waits for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
}

void TestNotificationPoster::init()
{
    seen().clear();
}

void TestNotificationPoster::objectsAreKeptAndTakenInTurn()
{
    QStatusBar bar;
    auto *poster = new NotificationPoster(&bar);
    int destroyed = 0;
    QList<Announcement *> objects;

    // Three rounds through the pool: the first makes the objects, the others show them again.
    const int posts = 3 * NotificationPoster::PoolSize;
    for (int i = 0; i < posts; ++i) {
        seen().clear();
        poster->post(QStringLiteral("Zeile %1").arg(i));
        QVERIFY(!seen().isEmpty());
        auto *announcement = qobject_cast<Announcement *>(seen().last().object);
        QVERIFY(announcement);
        if (i < NotificationPoster::PoolSize) {
            QVERIFY(!objects.contains(announcement));
            objects << announcement;
            connect(announcement, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
            QCOMPARE(seen().size(), 2);
            QCOMPARE(seen().at(0).type, QAccessible::ObjectCreated);
        } else {
            // The object shown longest is taken: hidden, renamed while hidden, shown again.
            QCOMPARE(announcement, objects.at(i % NotificationPoster::PoolSize));
            QCOMPARE(seen().size(), 3);
            QCOMPARE(seen().at(0).type, QAccessible::ObjectHide);
            QCOMPARE(seen().at(1).type, QAccessible::NameChanged);
            QCOMPARE(seen().at(1).name, QStringLiteral("Zeile %1").arg(i));
        }
        QCOMPARE(seen().last().type, QAccessible::ObjectShow);
        QCOMPARE(seen().last().name, QStringLiteral("Zeile %1").arg(i));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(announcement);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QVERIFY(!iface->state().invisible);
        QVERIFY(!iface->state().focusable);
    }
    QCOMPARE(poster->made(), NotificationPoster::PoolSize);
    QCOMPARE(poster->alive(), NotificationPoster::PoolSize);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 0);

    // With the window the objects go, and the bridge hears of each.
    seen().clear();
    delete poster;
    int gone = 0;
    for (const Seen &s : seen())
        gone += s.type == QAccessible::ObjectDestroyed;
    QCOMPARE(gone, NotificationPoster::PoolSize);
}

void TestNotificationPoster::emptyTextIsNotShown()
{
    QStatusBar bar;
    NotificationPoster poster(&bar);
    poster.post(QString());
    QCOMPARE(poster.made(), 0);
    QVERIFY(seen().isEmpty());
}

QTEST_MAIN(TestNotificationPoster)
#include "tst_notificationposter.moc"
