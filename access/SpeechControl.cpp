/*
 * Brings two sources of speech together in speak(): text the announcer releases, and text given
 * straight to say(), which bypasses the announcer and its switch. Both end as a posted
 * notification and, while the voice is open, as spoken words too. The constructor restores the
 * stored switches, and the setters apply a change first and store it afterwards.
 */
#include "access/SpeechControl.h"

#include "access/NotificationPoster.h"
#include "config/Extras.h"
#include "speech/Announcer.h"
#include "speech/SpeechVoice.h"

#include <QAccessible>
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
    : QObject(parent), m_extras(Extras::open()), m_lines(new Announcer(this)),
      m_poster(new NotificationPoster(statusBar)), m_voice(new SpeechVoice(this))
{
    setObjectName(QStringLiteral("speechControl"));
    m_lines->setObjectName(QStringLiteral("announcer"));
    connect(m_lines, &Announcer::announce, this, &SpeechControl::speak);

    m_lines->setEnabled(Config::text(m_extras, speechKey(Extras::AnnounceText)) != QLatin1String("0"));
    // Zero or a negative number leaves the announcer at its own speed.
    const int rate = Config::number(m_extras, speechKey(Extras::SpeechRate));
    if (rate > 0)
        m_lines->setCharsPerSecond(rate);
    // A failure here leaves the stored "1" alone, so the next start tries again; setVoice() stores
    // "0" when opening fails.
    if (Config::number(m_extras, speechKey(Extras::SelfVoicing)) == 1) {
        QString reason;
        m_voice->open(&reason); // a voice that cannot start stays off until switched on again
    }
    QCoreApplication::instance()->installEventFilter(this);
}

SpeechControl::~SpeechControl()
{
    delete m_extras;
}

bool SpeechControl::isAnnouncing() const
{
    return m_lines->isEnabled();
}

bool SpeechControl::setAnnouncing(bool on)
{
    // The switch takes effect even if saving fails; the result tells only about the saving.
    m_lines->setEnabled(on);
    return Extras::setText(m_extras, speechKey(Extras::AnnounceText),
                           on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SpeechControl::isVoiceOn() const
{
    return m_voice->isOpen();
}

bool SpeechControl::hasListener() const
{
    return m_assumeListener || QAccessible::isActive() || isVoiceOn();
}

bool SpeechControl::setVoice(bool on, QString *reason, bool *saved)
{
    bool ok = true;
    if (on)
        ok = m_voice->open(reason);
    else
        m_voice->close();
    // Stores what was achieved, not what was asked: on with a failed open gives "0". Switching off
    // leaves ok true.
    const bool stored = Extras::setText(m_extras, speechKey(Extras::SelfVoicing),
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
    m_lines->stop();
    m_voice->cancel();
}

void SpeechControl::speak(const QString &text)
{
    m_poster->post(text);
    if (m_voice->isOpen())
        m_voice->say(text);
}

bool SpeechControl::eventFilter(QObject *watched, QEvent *event)
{
    // One key press reaches several objects on its way up; the first one counts.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        m_lines->speechInterrupted();
    // The filter only watches: the base class returns false, so the key still reaches its target.
    return QObject::eventFilter(watched, event);
}
