#include "access/SpeechControl.h"

#include "access/NotificationPoster.h"
#include "config/Extras.h"
#include "speech/Announcer.h"
#include "speech/SpeechVoice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace
{

Config::FullKey speechKey(const char *name)
{
    return Extras::key(Extras::GroupSpeech, name);
}

} // namespace

SpeechControl::SpeechControl(QWidget *statusBar, QObject *parent)
    : QObject(parent), extras(Extras::open()), lines(new Announcer(this)),
      poster(new NotificationPoster(statusBar)), voice(new SpeechVoice(this))
{
    setObjectName(QStringLiteral("speechControl"));
    lines->setObjectName(QStringLiteral("announcer"));
    connect(lines, &Announcer::announce, this, &SpeechControl::speak);

    lines->setEnabled(Config::text(extras, speechKey(Extras::AnnounceText)) != QLatin1String("0"));
    const int rate = Config::number(extras, speechKey(Extras::SpeechRate));
    if (rate > 0)
        lines->setCharsPerSecond(rate);
    if (Config::number(extras, speechKey(Extras::SelfVoicing)) == 1) {
        QString reason;
        voice->open(&reason); // a voice that cannot start stays off until switched on again
    }
    QCoreApplication::instance()->installEventFilter(this);
}

SpeechControl::~SpeechControl()
{
    delete extras;
}

bool SpeechControl::isAnnouncing() const
{
    return lines->isEnabled();
}

bool SpeechControl::setAnnouncing(bool on)
{
    lines->setEnabled(on);
    return Extras::setText(extras, speechKey(Extras::AnnounceText),
                           on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SpeechControl::isVoiceOn() const
{
    return voice->isOpen();
}

bool SpeechControl::setVoice(bool on, QString *reason, bool *saved)
{
    bool ok = true;
    if (on)
        ok = voice->open(reason);
    else
        voice->close();
    const bool stored = Extras::setText(extras, speechKey(Extras::SelfVoicing),
                                        on && ok ? QStringLiteral("1") : QStringLiteral("0"));
    if (saved)
        *saved = stored;
    return ok;
}

void SpeechControl::say(const QString &text)
{
    speak(text);
}

void SpeechControl::silence()
{
    lines->stop();
    voice->cancel();
}

void SpeechControl::speak(const QString &text)
{
    poster->post(text);
    if (voice->isOpen())
        voice->say(text);
}

bool SpeechControl::eventFilter(QObject *watched, QEvent *event)
{
    // One key press reaches several objects on its way up; the first one counts.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        lines->speechInterrupted();
    return QObject::eventFilter(watched, event);
}
