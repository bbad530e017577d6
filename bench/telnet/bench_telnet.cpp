// Throughput of the telnet receive machine on a MUD-like stream, fed in 1,500-byte reads as
// the socket does, next to a plain copy-and-scan of the same slices.
//
//   bench_telnet [megabytes]     (default 8)

#include "bench/common/BestOf.h"
#include "bench/common/MudStream.h"
#include "telnet/TelnetEngine.h"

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

} // namespace

int main(int argc, char **argv)
{
    const double mb = argc > 1 ? std::atof(argv[1]) : 8.0;
    const std::vector<unsigned char> stream = MudStream::telnetBytes(std::size_t(mb * 1024 * 1024));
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
