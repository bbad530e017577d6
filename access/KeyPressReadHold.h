#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QTelnet;

// Lets a key press overtake a flood of received text while an assistive technology listens.
//
// Then the accessibility bridge sends every key the player presses to the listener first (a
// round trip over the accessibility bus) and hands the key to the window only when the answer
// is back. During a flood the event loop would spend the turns in between on received text, and
// the key would wait for several of them. So the socket reads in small portions from the moment
// the X server reports the key until the key is back and handled.
class KeyPressReadHold : public QObject, public QAbstractNativeEventFilter
{
public:
    KeyPressReadHold(QTelnet *telnet, QObject *parent);
    ~KeyPressReadHold() override;

    bool nativeEventFilter(const QByteArray &type, void *message, long *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QTelnet> m_telnet;
};
