#pragma once

#include <QObject>
#include <QString>

class Announcer;
class NotificationPoster;
class QSettings;
class QWidget;
class SpeechVoice;

// Everything that speaks game text, in one place: received lines go to the Announcer, whose
// announcements become notifications on the accessibility bus (for a screen reader) and,
// when switched on, our own voice (SpeechVoice). The two switches are remembered in the
// second settings file, group "Sprache": "ansage" (announce new game text, on unless "0")
// and "vorlesen" (our own voice, off unless "1"); "tempo" is the speed, in characters per
// second, that the announcer expects speech to manage (20 unless set).
//
// Every key press in the application stops a screen reader's speech, so it also starts the
// announcer's estimate of queued speech afresh.
class SpeechControl : public QObject
{
    Q_OBJECT

public:
    explicit SpeechControl(QWidget *statusBar, QObject *parent = nullptr);
    ~SpeechControl() override;

    Announcer *announcer() const { return m_lines; }

    bool isAnnouncing() const;
    // Switches announcing; false when the choice could not be saved (Extras::lastFailure()).
    bool setAnnouncing(bool on);

    bool isVoiceOn() const;
    // Whether anything would speak game text now: a screen reader (or another assistive
    // technology) on the bus, or our own voice. Without either, cleaning and queueing every
    // received line is work for nobody.
    bool hasListener() const;
    // For tests and benchmarks on a platform without an accessibility bridge: speak game text
    // as if a screen reader listened.
    void setAssumeListener(bool on) { m_assumeListener = on; }
    // Switches our own voice; false, with the reason in German, when it cannot speak. Whether
    // the choice was saved is told by *saved.
    bool setVoice(bool on, QString *reason, bool *saved = nullptr);

    // Says the text at once, whatever the switch for game text says: answers to what the
    // player just did (a search result, a switch turned).
    void say(const QString &text);

    // Drops the text waiting to be announced and stops our own voice.
    void silence();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void speak(const QString &text);

    QSettings *m_extras;
    Announcer *m_lines;
    NotificationPoster *m_poster;
    SpeechVoice *m_voice;
    bool m_assumeListener = false;
};
