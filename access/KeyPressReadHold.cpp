#include "access/KeyPressReadHold.h"

#include "telnet/QTelnet.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

KeyPressReadHold::KeyPressReadHold(QTelnet *telnet, QObject *parent) : QObject(parent), m_telnet(telnet)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

KeyPressReadHold::~KeyPressReadHold()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KeyPressReadHold::nativeEventFilter(const QByteArray &type, void *message, long *)
{
    // An XCB event starts with its response type; the top bit only marks events that another
    // client sent.
    constexpr quint8 XcbKeyPress = 2;
    if (type == "xcb_generic_event_t" && m_telnet && QAccessible::isActive() &&
        (*static_cast<const quint8 *>(message) & 0x7f) == XcbKeyPress)
        m_telnet->holdReading(true);
    return false;
}

bool KeyPressReadHold::eventFilter(QObject *watched, QEvent *event)
{
    // The key handed back by the bridge is posted, not spontaneous; once it has been handled,
    // reading goes on.
    if (event->type() == QEvent::KeyPress && !event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (m_telnet)
                m_telnet->holdReading(false);
        });
    return QObject::eventFilter(watched, event);
}
