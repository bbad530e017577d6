#pragma once

// The session log file: appends text, and keeps what could not be written for the next write.

#include <QByteArray>
#include <QString>

// One log file per tick of "Log". The file is opened for each write only (so it can be copied
// or moved while logging is on), created readable and writable by its owner only, and never
// through a symbolic link. Text a write could not put into the file (a full disk, a missing
// logs folder) waits, up to MaxPending bytes, and goes first at the next write, so the file
// reads as if nothing had happened; beyond that the waiting text is dropped and the file gets
// a note on a line of its own where text is missing.
class SessionLog
{
public:
    static constexpr int MaxPending = 1 << 20;

    // The note written where text had to be dropped.
    static const char Note[];

    // Starts a new file at path. Text still waiting for the previous file is written there
    // first; if that fails it moves on to the start of the new file, so nothing is dropped
    // silently.
    void start(const QString &path);
    // No more writes until the next start(); what waits stays waiting.
    void stop() { on = false; }
    bool isOn() const { return on; }
    QString fileName() const { return path; }

    // Appends text as UTF-8. Returns 0, or the error number of a failure that begins a new
    // failure episode (the first failure after a success or a start); later failures of the
    // same episode return 0, so the player is told once.
    int write(const QString &text);

    // The reason for an error number, as the player reads it.
    static QString reason(int error);

private:
    // Writes the waiting text (and the note) to the current file; returns 0 or errno.
    int flush();

    QString path;
    bool on = false;
    QByteArray pending;   // written first at the next write
    bool failing = false; // in a failure episode, already told
    bool lost = false;    // text had to be dropped; the file gets a note where it is missing
    bool midLine = false; // the file does not end with a line feed
};
