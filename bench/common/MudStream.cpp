/*
 * Builds synthetic game output from fixed tables of German text, picked by a small seeded
 * generator. Rooms are strung together until the requested line count is reached, and the result
 * can be cut into read-sized pieces; the wire form repeats 400 such lines with telnet extras mixed
 * in. Each run of lines() starts its own generator from the same seed, so calls share no state,
 * and adding or reordering a draw changes the text that follows.
 */
#include "bench/common/MudStream.h"

#include <QList>

namespace
{

// Deterministic generator: every run sees the same stream.
struct Lcg {
    quint32 state = 12345;
    quint32 next(quint32 bound)
    {
        // Unsigned arithmetic wraps at 2^32, which serves as the modulus. The low bits of such a
        // generator repeat quickly, so the lowest eight are dropped before the remainder; bound
        // must not be 0. The first step from 12345 gives 87628868, shifted 342300, and with six
        // titles the remainder 0 picks the first one.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

template <typename T, std::size_t N> constexpr quint32 countOf(T (&)[N])
{
    return quint32(N);
}

const char *const Words[] = {
    "Bäume", "rauschen",  "über",     "dir",      "ein",      "schmaler", "Pfad",       "führt",
    "nach",  "Süden",     "zwischen", "moosigen", "Steinen",  "hindurch", "das",        "Wasser",
    "des",   "Mühlbachs", "glitzert", "im",       "Licht",    "der",      "Abendsonne", "Grüne",
    "Farne", "säumen",    "Ufer",     "und",      "irgendwo", "krächzt",  "eine",       "Krähe",
    "alte",  "Brücke",    "knarrt",   "leise",    "Wind",     "weht",     "kühl"};
const char *const Titles[] = {"Auf der Lichtung am Mühlbach",
                              "Vor dem Tor der Stadt Skarvenn",
                              "Im dunklen Tannenwald",
                              "Auf der alten Brücke",
                              "Am Marktplatz",
                              "In der Schänke Zum Grünen Krug"};
const char *const Creatures[] = {"Ein Ork", "Eine Wölfin", "Ein betrunkener Zwerg", "Ein Händler",
                                 "Eine Krähe"};
const char *const Exits[] = {"norden, süden und westen", "osten und nordosten", "süden",
                             "norden, oben und unten", "westen, osten und südwesten"};

// Telnet bytes used by the wire form.
constexpr unsigned char IAC = 255, WILL = 251, DO = 253, WONT = 252, SB = 250, SE = 240, GA = 249;
constexpr unsigned char ECHO = 1, TTYPE = 24;

} // namespace

QByteArray MudStream::lines(int count)
{
    QByteArray out;
    out.reserve(count * 80);
    Lcg rng;
    int produced = 0;
    auto line = [&](const QByteArray &text) {
        // Drops text once count is reached, so the stream can stop in the middle of a room.
        if (produced == count)
            return;
        out += text;
        out += '\n';
        ++produced;
    };
    while (produced < count) {
        line(QByteArray("\x1b[1;33m") + Titles[rng.next(countOf(Titles))] + "\x1b[0m");
        const int descLines = 3 + int(rng.next(4));
        for (int d = 0; d < descLines; ++d) {
            QByteArray text;
            // size() counts bytes, so the two UTF-8 bytes of an umlaut and the nine bytes of
            // colour codes around a word fill the line too.
            while (text.size() < 70) {
                const char *w = Words[rng.next(countOf(Words))];
                if (rng.next(8) == 0)
                    text += QByteArray("\x1b[32m") + w + "\x1b[0m ";
                else
                    text += QByteArray(w) + ' ';
            }
            line(text);
        }
        if (rng.next(2) == 0)
            line(QByteArray("\x1b[31m") + Creatures[rng.next(countOf(Creatures))] + "\x1b[0m steht hier.");
        line(QByteArray("\x1b[36mDie einzigen sichtbaren Ausgänge sind ") + Exits[rng.next(countOf(Exits))] +
             ".\x1b[0m");
        if (rng.next(3) == 0) {
            line(
                "Du schlägst den Ork \x1b[1;31msehr hart\x1b[0m. Der Ork trifft dich \x1b[33mleicht\x1b[0m.");
            line("Der Ork ist \x1b[4mschwer verletzt\x1b[24m und taumelt.");
        }
        line("\x1b[1;32mLP: 112/140\x1b[0m \x1b[1;34mKP: 80/95\x1b[0m > ");
    }
    return out;
}

// size must be above 0. 3200 bytes at 1500 give pieces of 1500, 1500 and 200, as mid() stops at
// the end of the data.
std::vector<QByteArray> MudStream::chunks(const QByteArray &stream, int size)
{
    std::vector<QByteArray> pieces;
    pieces.reserve(std::size_t(stream.size() / size + 1));
    for (int pos = 0; pos < stream.size(); pos += size)
        pieces.push_back(stream.mid(pos, size));
    return pieces;
}

std::vector<unsigned char> MudStream::telnetBytes(std::size_t bytes)
{
    // One block of text, repeated with the wire's extras until the size is reached.
    const QByteArray text = lines(400);
    const QList<QByteArray> textLines = text.split('\n');
    std::vector<unsigned char> s;
    s.reserve(bytes + 256);
    unsigned n = 0;
    while (s.size() < bytes) {
        // The text ends with a line feed, so split() leaves an empty 401st piece; the modulus of
        // 400 skips it.
        const QByteArray &line = textLines.at(int(n % unsigned(textLines.size() - 1)));
        s.insert(s.end(), line.constBegin(), line.constEnd());
        s.push_back('\r');
        s.push_back('\n');
        if (n % 12 == 11) {
            const char prompt[] = "LP: 87/120 MP: 40/40 > ";
            s.insert(s.end(), prompt, prompt + sizeof prompt - 1);
            s.push_back(IAC);
            s.push_back(GA);
        }
        // True for n = 0 too, so even a short stream has the negotiation after its first line.
        if (n % 200 == 0) {
            const unsigned char neg[] = {IAC,   WILL, ECHO, IAC, DO,  TTYPE, IAC, SB,
                                         TTYPE, 1,    IAC,  SE,  IAC, WONT,  ECHO};
            s.insert(s.end(), neg, neg + sizeof neg);
        }
        ++n;
    }
    return s;
}
