#pragma once

#include "speech/Announcer.h"
#include "speech/SpeechKind.h"
#include "tests/speech/FakeVoice.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// The announcer and a fake voice on one fake clock: lines arrive and keys are pressed at
// given times, the announcer's announcements go to the voice, and afterwards every line's
// fate can be read: when its first word was spoken, or when it was given up and when the
// notice that counts it was spoken.
class SpeechTrial
{
public:
    struct Arrival {
        qint64 at = 0;
        QString text;
        SpeechKind kind = SpeechKind::Normal;
    };

    struct Fate {
        Arrival arrival;
        QString spoken;      // what the voice is to say for it
        qint64 handed = -1;  // given to the voice
        qint64 heard = -1;   // its first word spoken
        qint64 skipped = -1; // given up by the announcer
        qint64 told = -1;    // the notice counting it spoken
    };

    struct Notice {
        qint64 count = 0;
        qint64 start = 0;
        bool heard = false;
    };

    // assumed: the speed the announcer is told; voiceCps: the speed the voice speaks at.
    SpeechTrial(double assumed = 20.0, double voiceCps = 20.0, bool voiceObeysCutShort = true,
                bool announcerMayCutShort = true);

    void arrive(const QVector<Arrival> &lines);
    void keyPress(qint64 at);

    // Runs until everything has been said; false if the announcer never came to rest.
    bool run();

    Announcer &announcer() { return a; }
    const FakeVoice &voice() const { return v; }
    const QVector<Fate> &fates() const { return lineFates; }
    const QVector<Notice> &notices() const { return heardNotices; }
    const QVector<qint64> &keys() const { return keyTimes; }
    // What was announced, in order, and when.
    const QStringList &announced() const { return texts; }
    const QVector<qint64> &announcedAt() const { return textTimes; }
    // Voice lines that belong to no received line (a line said twice, or one never received).
    const QStringList &strays() const { return strayLines; }
    // When the voice said its first word; -1 if it never spoke.
    qint64 firstWord() const;

    // "… 12 Zeilen übersprungen" → 12; 0 for any other text.
    static qint64 noticeCount(const QString &line);
    // The nearest-rank percentile of sorted values: the smallest value that at least the
    // share (0 < share <= 1) of them do not exceed; -1 for none.
    static qint64 percentile(const QVector<qint64> &sorted, double share);

    // Arrival patterns. A line of about the given length, told apart by its head:
    static QString sized(const QString &head, int chars);
    // count lines, one every everyMs from start ("tag 0: …", "tag 1: …");
    static QVector<Arrival> stream(const QString &tag, int count, qint64 start, qint64 everyMs, int chars,
                                   SpeechKind kind = SpeechKind::Normal);
    // count lines spread evenly over withinMs, as a fast server delivers them.
    static QVector<Arrival> flood(int count, qint64 start, qint64 withinMs, int chars);

private:
    void settle();

    qint64 now = 0;
    Announcer a;
    FakeVoice v;
    QVector<Arrival> pending;
    QVector<qint64> keyTimes;
    QVector<Fate> lineFates;
    QVector<Notice> heardNotices;
    QVector<QPair<qint64, QString>> skips;
    QStringList texts;
    QVector<qint64> textTimes;
    QStringList strayLines;
};

Q_DECLARE_METATYPE(SpeechTrial::Arrival)
