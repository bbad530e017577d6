#pragma once

// The game session's one way to the server.

#include <QByteArray>

// What the session needs of the connection: whether it stands, and a way to send bytes (a
// line feed is turned into the telnet line end on the way). The main window gives it the
// telnet socket; tests give it a recorder.
class SessionLink
{
public:
    virtual ~SessionLink() = default;
    virtual bool isConnected() const = 0;
    virtual void send(const QByteArray &bytes) = 0;
    // The connection has read text waiting that it will hand on at once (it stopped for its
    // time limit): the stream goes on, so its open end is no prompt yet.
    virtual bool moreToRead() const { return false; }
};
