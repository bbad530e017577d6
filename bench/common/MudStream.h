#pragma once

// The game output every benchmark feeds its subject: a deterministic stream that looks like
// a session in a German MUD (room titles, descriptions with coloured words and umlauts,
// creatures, exits, fights and prompts). The same call gives the same bytes in every run,
// so a benchmark and its baseline always see identical input.

#include <QByteArray>

#include <cstddef>
#include <vector>

class MudStream
{
public:
    // What one socket read typically brings.
    static constexpr int ChunkSize = 1500;

    // Exactly `count` lines of coloured text, each ended by a line feed.
    static QByteArray lines(int count);

    // The stream cut into pieces of `size` bytes wherever the cut falls (inside a character
    // or an escape sequence as well); the last piece may be shorter.
    static std::vector<QByteArray> chunks(const QByteArray &stream, int size = ChunkSize);

    // The same kind of text as it comes over the wire: CR LF line ends, a prompt ended by
    // IAC GA every twelve lines and a little option negotiation every two hundred; at least
    // `bytes` long.
    static std::vector<unsigned char> telnetBytes(std::size_t bytes);
};
