/*
 * Turns received bytes into plain lines for speech. receive() decodes a chunk and passes it
 * through the scanner, append() filters the text tokens into partial, and giveRest() emits what
 * lies beyond given, the part of the line already emitted. The decoder, partial and the escape
 * state outlive a chunk, so a character or sequence may be cut between two reads.
 */
#include "LineSplitter.h"

#include <QTextCodec>

LineSplitter::LineSplitter(QObject *parent)
    : QObject(parent), decoder(QTextCodec::codecForName("UTF-8")->makeDecoder())
{
    prompt.setSingleShot(true);
    connect(&prompt, &QTimer::timeout, this, &LineSplitter::giveRest);
}

LineSplitter::~LineSplitter()
{
    delete decoder;
}

void LineSplitter::reset()
{
    delete decoder;
    // A fresh decoder also forgets the first bytes of a half-received character.
    decoder = QTextCodec::codecForName("UTF-8")->makeDecoder();
    scanner.reset();
    partial.clear();
    given = 0;
    inEscape = false;
    prompt.stop();
}

void LineSplitter::receive(const char *bytes, int count)
{
    if (!bytes || count <= 0)
        return;
    scanner.feed(decoder->toUnicode(bytes, count));
    AnsiScanner::Token token;
    while (scanner.next(token)) {
        // Colour codes say nothing a voice should say.
        if (token.kind == AnsiScanner::Kind::Text)
            append(token.text);
    }
    // Each chunk that leaves unspoken text restarts the wait, so an unfinished line is given only
    // after a pause.
    if (partial.size() > given)
        prompt.start(PromptDelayMs);
    else
        prompt.stop();
}

void LineSplitter::append(QStringView text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (inEscape) {
            // ESC [ parameters intermediates final, or ESC and one character.
            if (u >= 0x40 && u <= 0x7e && u != '[')
                inEscape = false;
            continue;
        }
        if (u == 0x1b) {
            inEscape = true;
            continue;
        }
        if (u == '\n') {
            // Emits nothing if the line is empty or was already given in full.
            giveRest();
            partial.clear();
            given = 0;
            continue;
        }
        if (u == '\t') {
            partial += QLatin1Char(' ');
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            continue; // bell, carriage return, NUL and the like
        } else {
            partial += c;
        }
        if (partial.size() - given >= MaxLineLength) {
            giveRest();
            partial.clear();
            given = 0;
        }
    }
}

void LineSplitter::giveRest()
{
    prompt.stop();
    if (partial.size() > given) {
        // If "Name: " went out as a prompt, given is 6, and the completed "Name: Bob" emits only
        // "Bob".
        const QString rest = partial.mid(given);
        given = partial.size();
        emit line(rest);
    }
}
