#pragma once

#include <QObject>
#include <QString>

// Our own voice through speech-dispatcher, for players without a screen reader ("Vorlesen").
//
// Texts are queued at the priority screen readers use for their own messages, so the voice
// never cuts a screen reader short, and a screen reader's speech is not cut by it either;
// stopping cancels only what this voice has queued. The connection is opened when the voice
// is switched on (speech-dispatcher is started on demand) and closed when it is switched off.
class SpeechVoice : public QObject
{
    Q_OBJECT

public:
    explicit SpeechVoice(QObject *parent = nullptr) : QObject(parent) {}
    ~SpeechVoice() override;

    // Connects; false with a German reason for the player when speech-dispatcher cannot be
    // reached.
    bool open(QString *reason);
    void close();
    bool isOpen() const { return connection != nullptr; }

    // Queues the text; false if it could not be handed to speech-dispatcher (the voice closes
    // then, and open() may be tried again).
    bool say(const QString &text);
    // Drops what this voice has queued and stops what it is saying.
    void cancel();

private:
    // The library's connection type is an unnamed struct, which cannot be declared here.
    void *connection = nullptr;
};
