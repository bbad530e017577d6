// libFuzzer target for the telnet receive machine.
//
// The first input byte picks a read size; the rest is the stream. The stream is fed once
// whole and once in reads of that size, and the invariants the socket relies on are checked:
// no read yields more text than it had bytes (the text buffer is as large as the read
// buffer), no CR ever reaches the text, the state is always a named one, the subnegotiation
// buffer stays capped, and how a stream is cut into reads changes nothing.

#include "telnet/TelnetEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct Recorder : telnet::TelnetEvents {
    std::string log;
    void sendBytes(const unsigned char *data, std::size_t len) override
    {
        log += 'S';
        log.append(reinterpret_cast<const char *>(data), len);
    }
    void endOfRecord() override { log += 'R'; }
    void echoLocal(bool echo) override { log += echo ? 'E' : 'e'; }
    void serverEcho(bool on) override { log += on ? 'V' : 'v'; }
    bool linkUp() const override { return true; }
};

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "telnet engine invariant broken: %s\n", what);
        std::abort();
    }
}

std::string run(const std::uint8_t *data, std::size_t size, std::size_t chunk, Recorder &rec,
                telnet::RxState &finalState)
{
    telnet::TelnetEngine engine(rec);
    engine.reset();
    std::string text;
    std::vector<unsigned char> out(chunk);
    for (std::size_t pos = 0; pos < size; pos += chunk) {
        const std::size_t len = std::min(chunk, size - pos);
        const std::size_t n = engine.feed(data + pos, len, out.data());
        require(n <= len, "output longer than input");
        for (std::size_t i = 0; i < n; ++i)
            require(out[i] != 13, "CR in the output");
        const int state = static_cast<int>(engine.state());
        require(state >= 0 && state < telnet::RxStateCount, "state out of range");
        require(engine.sbBuffer().size() <= telnet::TelnetEngine::MaxSubnegotiation,
                "subnegotiation not capped");
        text.append(reinterpret_cast<const char *>(out.data()), n);
    }
    finalState = engine.state();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = std::size_t(data[0] % 32) + 1;
    ++data;
    --size;

    Recorder wholeRec, splitRec;
    telnet::RxState wholeState, splitState;
    const std::string whole = run(data, size, size ? size : 1, wholeRec, wholeState);
    const std::string split = run(data, size, chunk, splitRec, splitState);
    require(whole.size() <= size, "output longer than input");
    require(whole == split, "text depends on how the stream is cut");
    require(wholeRec.log == splitRec.log, "events depend on how the stream is cut");
    require(wholeState == splitState, "state depends on how the stream is cut");
    return 0;
}
