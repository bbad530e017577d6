#pragma once

// The listener on the accessibility bus (atspi_probe.py, in a process of its own, as a screen
// reader is) and what the bus tests ask of it.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// One JSON request per line, one JSON answer per line.
class AtspiProbe
{
public:
    bool start();
    // Finds this process's application on the bus and listens to its events.
    bool attach();
    QJsonObject ask(const QJsonObject &request, int timeoutMs = 60000);
    QJsonObject ask(const char *cmd);
    void stop();

    // The events since the last call.
    QJsonArray events();
    // Every object of the application's windows, as the listener sees it now.
    QJsonArray objects();
    // The focused control: the first focused object in tree order. Its parts that pass their
    // focus on to it (a scroll area's viewport, a combo box's field) come after it.
    QJsonObject focused();

private:
    // Waits in an event loop of its own, which answers at once: the listener asks this very
    // process over the bus, object by object, while it walks the tree.
    QJsonObject read(int timeoutMs);
    bool readMore();

    QProcess m_process;
    QByteArray m_buffer;
};

namespace atspi
{

QString compact(const QJsonObject &event);

// Everything a screen reader could speak of an event: its source's name and its text.
bool mentions(const QJsonArray &list, const QString &secret, QString *where);

// Every text change of a field that hides its input carries stars only.
bool onlyStars(const QJsonArray &list, const QString &field, QString *where);

bool isType(const QJsonObject &event, const char *type);
// A focus gained: the bridge's "focused" state set on the source.
bool isFocusGained(const QJsonObject &event);

} // namespace atspi
