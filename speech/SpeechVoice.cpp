#include "speech/SpeechVoice.h"

#include <libspeechd.h>

#include <cstdlib>

namespace
{

SPDConnection *spd(void *connection)
{
    return static_cast<SPDConnection *>(connection);
}

} // namespace

SpeechVoice::~SpeechVoice()
{
    close();
}

bool SpeechVoice::open(QString *reason)
{
    if (connection)
        return true;
    char *error = nullptr;
    // One connection, no threads of its own: each call is one short exchange on a local socket.
    connection = spd_open2("kelvor", "vorlesen", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (!connection) {
        if (reason)
            *reason = QStringLiteral("Sprachausgabe (speech-dispatcher) nicht erreichbar");
        std::free(error);
        return false;
    }
    spd_set_language(spd(connection), "de");
    return true;
}

void SpeechVoice::close()
{
    if (!connection)
        return;
    spd_cancel(spd(connection));
    spd_close(spd(connection));
    connection = nullptr;
}

bool SpeechVoice::say(const QString &text)
{
    if (!connection || text.isEmpty())
        return connection != nullptr;
    if (spd_say(spd(connection), SPD_MESSAGE, text.toUtf8().constData()) < 0) {
        // The daemon went away; a later switch-on connects anew.
        spd_close(spd(connection));
        connection = nullptr;
        return false;
    }
    return true;
}

void SpeechVoice::cancel()
{
    if (connection)
        spd_cancel(spd(connection));
}
