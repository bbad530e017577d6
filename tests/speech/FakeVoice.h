#pragma once

#include <QString>
#include <QVector>

// A stand-in for a screen reader's speech, on a clock of the caller's: it speaks what it is
// given in order, at a fixed number of characters per second, one utterance after the other.
// A key press stops it and drops what it was still to say, as a screen reader does; a request
// to cut short does the same if this voice obeys such requests (our own voice does, a screen
// reader reached through notifications does not).
class FakeVoice
{
public:
    explicit FakeVoice(double charsPerSecond = 20.0, bool obeysCutShort = true);

    void say(const QString &text, qint64 now);
    void cutShort(qint64 now);
    void keyPress(qint64 now);

    struct Line {
        QString text;
        qint64 handed = 0; // when the utterance holding it was given
        qint64 start = 0;  // when its first character is (or would have been) spoken
        bool heard = false;
    };
    // Every line of every utterance given, in the order given.
    QVector<Line> lines() const;
    // Time spent speaking, in milliseconds.
    qint64 speakingMs() const;
    // When it has said all it was given.
    qint64 freeAt() const { return said.isEmpty() ? 0 : said.last().end; }
    int utterances() const { return said.size(); }
    qint64 msFor(int chars) const;

private:
    struct Utterance {
        QString text;
        qint64 handed;
        qint64 start;
        qint64 end; // earlier than start + msFor(text) when stopped
    };
    void stop(qint64 now);

    double cps;
    bool obeys;
    QVector<Utterance> said;
};
