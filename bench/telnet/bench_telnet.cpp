// Throughput of the telnet receive machine on a MUD-like stream, fed in 1,500-byte reads as
// the socket does, next to a plain copy-and-scan of the same slices.
//
//   bench_telnet [megabytes]     (default 8)

#include "TelnetEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t ReadSize = 1500;

struct CountingEvents : telnet::TelnetEvents {
    std::size_t sent = 0, records = 0, echoes = 0;
    void sendBytes(const unsigned char *, std::size_t len) override { sent += len; }
    void endOfRecord() override { ++records; }
    void echoLocal(bool) override { ++echoes; }
    bool linkUp() const override { return true; }
};

// Room descriptions, chat and combat lines with colour codes and CR LF line ends, a prompt
// with IAC GA now and then, and a little negotiation along the way.
std::vector<unsigned char> makeStream(std::size_t bytes)
{
    static const char *const lines[] = {
        "\x1b[1;33mDer Marktplatz von Skarvenn\x1b[0m",
        "Du stehst auf einem belebten Platz. Händler preisen lautstark ihre Waren an, und",
        "zwischen den Ständen drängen sich Bauern, Söldner und neugierige Reisende.",
        "\x1b[32mSichtbare Ausgänge: norden, osten, süden, westen.\x1b[0m",
        "\x1b[36mEin Händler\x1b[0m sagt: Frische Äpfel, nur drei Kupferstücke!",
        "\x1b[1;31mDer Ork trifft dich hart.\x1b[0m Du verlierst 12 Lebenspunkte.",
        "\x1b[35m[Handel] Brakka: Verkaufe Kettenhemd, günstig, bitte melden.\x1b[0m",
        "Du schlägst den Ork mit deinem Kurzschwert.",
    };
    std::vector<unsigned char> s;
    s.reserve(bytes + 256);
    unsigned n = 0;
    while (s.size() < bytes) {
        const char *line = lines[n % (sizeof lines / sizeof *lines)];
        s.insert(s.end(), line, line + std::strlen(line));
        s.push_back('\r');
        s.push_back('\n');
        if (n % 12 == 11) {
            const char prompt[] = "LP: 87/120 MP: 40/40 > ";
            s.insert(s.end(), prompt, prompt + sizeof prompt - 1);
            s.push_back(telnet::IAC);
            s.push_back(telnet::GA);
        }
        if (n % 200 == 0) {
            const unsigned char neg[] = {telnet::IAC, telnet::WILL, 1,           telnet::IAC,  telnet::DO,
                                         24,          telnet::IAC,  telnet::SB,  24,           1,
                                         telnet::IAC, telnet::SE,   telnet::IAC, telnet::WONT, 1};
            s.insert(s.end(), neg, neg + sizeof neg);
        }
        ++n;
    }
    return s;
}

template <typename F> double bestSeconds(int rounds, F &&f)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const double mb = argc > 1 ? std::atof(argv[1]) : 8.0;
    const std::vector<unsigned char> stream = makeStream(std::size_t(mb * 1024 * 1024));
    const double megabytes = double(stream.size()) / (1024.0 * 1024.0);
    const int rounds = 7;

    unsigned char raw[ReadSize];
    unsigned char text[ReadSize];

    // The socket's path: copy a slice into the read buffer, run the machine over it.
    CountingEvents events;
    telnet::TelnetEngine engine(events);
    std::size_t textBytes = 0;
    const double engineTime = bestSeconds(rounds, [&] {
        engine.reset();
        textBytes = 0;
        for (std::size_t pos = 0; pos < stream.size(); pos += ReadSize) {
            const std::size_t len = std::min(ReadSize, stream.size() - pos);
            std::memcpy(raw, stream.data() + pos, len);
            textBytes += engine.feed(raw, len, text);
        }
    });

    // Baseline: the same copies and a scan for the bytes the machine cares about.
    std::size_t special = 0;
    const double baseTime = bestSeconds(rounds, [&] {
        special = 0;
        for (std::size_t pos = 0; pos < stream.size(); pos += ReadSize) {
            const std::size_t len = std::min(ReadSize, stream.size() - pos);
            std::memcpy(raw, stream.data() + pos, len);
            for (std::size_t i = 0; i < len; ++i)
                special += (raw[i] == 13) | (raw[i] == 10) | (raw[i] == 255);
        }
    });

    const double engineRate = megabytes / engineTime;
    const double baseRate = megabytes / baseTime;
    std::printf("stream: %.1f MB in %zu-byte reads, %zu text bytes out, %zu special bytes, %zu reply bytes\n",
                megabytes, ReadSize, textBytes, special, events.sent);
    std::printf("receive machine:      %8.1f MB/s\n", engineRate);
    std::printf("memcpy + scan:        %8.1f MB/s\n", baseRate);
    std::printf("ratio (machine time / baseline time): %.2f\n", engineTime / baseTime);
    return 0;
}
