#pragma once

// What the X benchmarks share about a flood: the stand-in server's listening socket and the
// client connected to it through its window, real key presses (XTest), a writer thread that
// floods a connected client as fast as it takes the bytes, reading what the client sends back
// until a given command has arrived, and typing commands during a flood.

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace flood
{

inline void press(Display *d, KeySym sym, bool down)
{
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
    XFlush(d);
}

inline void tap(Display *d, KeySym sym)
{
    press(d, sym, true);
    press(d, sym, false);
}

// Sends all `size` bytes at `p` to the connected client, blocking while its side is full;
// false once the connection has gone (without the SIGPIPE that would end the benchmark).
inline bool sendAll(int fd, const char *p, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, p, std::size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

enum class Flood { Quiet, Lines, Noise };

// Writes to the client as fast as it takes the bytes, until told to stop.
class Flooder
{
public:
    Flooder(int fd, Flood kind) : m_fd(fd)
    {
        if (kind == Flood::Quiet)
            return;
        std::string block;
        if (kind == Flood::Lines) {
            for (int i = 0; block.size() < 256 * 1024; ++i) {
                block += "\x1b[1;3" + std::to_string(i % 8) +
                         "mDer Wind heult ueber die Klippen von Skarvenn, Zeile " + std::to_string(i) +
                         "\x1b[0m\r\n";
                ++m_linesPerBlock;
            }
        } else {
            std::mt19937 rng(42);
            block.resize(256 * 1024);
            for (char &c : block)
                c = char(rng() & 0xff);
        }
        m_block = block;
        m_thread = std::thread([this] { run(); });
    }

    // Floods with the given lines, over and over.
    Flooder(int fd, std::string block, int linesPerBlock)
        : m_fd(fd), m_block(std::move(block)), m_linesPerBlock(linesPerBlock)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Flooder() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    long long bytes() const { return m_bytes; }
    double lines() const
    {
        return m_block.empty() ? 0 : double(m_bytes) / double(m_block.size()) * m_linesPerBlock;
    }

private:
    void run()
    {
        std::size_t pos = 0;
        while (!m_stop) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n =
                ::send(m_fd, m_block.data() + pos, m_block.size() - pos, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0)
                continue;
            m_bytes += n;
            pos = (pos + std::size_t(n)) % m_block.size();
        }
    }

    int m_fd;
    std::string m_block;
    int m_linesPerBlock = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_bytes{0};
    std::thread m_thread;
};

// Reads what the client sends until `word` and a line end (CR LF, or LF alone once a flood
// of random bytes has switched the client to binary mode) have arrived; false after 30 s.
// Every other byte (negotiation answers) is read and dropped.
inline bool waitFor(int fd, const std::string &word, std::string &seen)
{
    QElapsedTimer timer;
    timer.start();
    char buf[4096];
    auto found = [&] {
        const std::size_t at =
            seen.find(word + "\n") != std::string::npos ? seen.find(word + "\n") : seen.find(word + "\r\n");
        if (at == std::string::npos)
            return false;
        seen.erase(0, at + word.size());
        return true;
    };
    while (!found()) {
        if (timer.elapsed() > 30000)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        seen.append(buf, std::size_t(n));
    }
    return true;
}

struct Stats {
    double p50, p95, max;
};

inline Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.95), ms.back()};
}

// The stand-in game server's listening socket on 127.0.0.1, on a port of its own.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    bool open()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        port = ntohs(addr.sin_port);
        return true;
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Connects the focused client window to the listener as a player does: Up puts the focus into
// the command line, Tab into the address field, Return connects. Returns the server's side of
// the connection, or -1 when the client did not connect within ten tries.
inline int connectThroughWindow(Display *d, const Listener &listener)
{
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        tap(d, XK_Up);
        tap(d, XK_Tab);
        tap(d, XK_Return);
        pollfd p{listener.fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) == 1)
            fd = ::accept(listener.fd, nullptr, nullptr);
    }
    return fd;
}

// Once connected: lets the window settle, then puts the focus into the command line (a client
// that moves the focus there itself is not harmed).
inline void focusCommandLine(Display *d)
{
    XSync(d, False);
    usleep(300 * 1000);
    tap(d, XK_Up);
}

// What a flood with a command typed now and then gave: the lines per second the client took
// in, and for each command the milliseconds from the Return key until it reached the server.
struct TypedRun {
    double linesPerSecond = 0;
    std::vector<double> typed;
};

// Lets the flood fill every buffer between us and the client, then for `seconds` types
// "schau" and Return, waits until the command arrives, pauses 100 ms, and again. False when a
// command did not arrive.
inline bool typeWhileFlooding(Display *d, int fd, const Flooder &flooder, int seconds, TypedRun &out)
{
    std::string seen;
    usleep(1000 * 1000);
    QElapsedTimer clock;
    clock.start();
    const double linesStart = flooder.lines();
    while (clock.elapsed() < seconds * 1000) {
        for (KeySym k : {XK_s, XK_c, XK_h, XK_a, XK_u})
            tap(d, k);
        QElapsedTimer t;
        press(d, XK_Return, true);
        t.start();
        const bool arrived = waitFor(fd, "schau", seen);
        press(d, XK_Return, false);
        if (!arrived)
            return false;
        out.typed.push_back(t.nsecsElapsed() / 1e6);
        usleep(100 * 1000);
    }
    out.linesPerSecond = (flooder.lines() - linesStart) / (clock.nsecsElapsed() / 1e9);
    return true;
}

// Two setups of the client measured alternately, round by round, so that their ratio comes
// from one run on a noisy machine: `run(second, out)` runs the client once in the first setup
// (the baseline) or the second. Lines per second are summed over the rounds, commands
// collected. Returns the setup whose run failed, or -1.
struct Comparison {
    TypedRun side[2];
};

template <typename RunOnce>
int compareAlternately(int rounds, const char *const labels[2], RunOnce run, Comparison &result)
{
    const int width = int(std::max(std::strlen(labels[0]), std::strlen(labels[1])));
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            TypedRun r;
            if (!run(side == 1, r))
                return side;
            TypedRun &all = result.side[side];
            all.linesPerSecond += r.linesPerSecond;
            all.typed.insert(all.typed.end(), r.typed.begin(), r.typed.end());
            std::printf("round %d, %-*s: %8.0f lines/s, %zu commands\n", round + 1, width, labels[side],
                        r.linesPerSecond, r.typed.size());
            std::fflush(stdout);
        }
    }
    return -1;
}

// The table of both setups (mean lines per second, typed command p50/p95/max) and the two
// goals: the second setup keeps at least 80% of the throughput and a p95 of at most 50 ms.
inline void printComparison(const Comparison &result, int rounds, const char *const labels[2],
                            const char *ratio, const char *second)
{
    const int width = int(std::max(std::strlen(labels[0]), std::strlen(labels[1])));
    std::printf("\n%-*s %12s %8s %8s %8s\n", width, "client", "lines/s", "p50 ms", "p95 ms", "max ms");
    for (int side = 0; side < 2; ++side) {
        const Stats s = stats(result.side[side].typed);
        std::printf("%-*s %12.0f %8.1f %8.1f %8.1f\n", width, labels[side],
                    result.side[side].linesPerSecond / rounds, s.p50, s.p95, s.max);
    }
    std::printf("\nthroughput, %s: %.2f (goal: at least 0.80)\n", ratio,
                result.side[1].linesPerSecond / result.side[0].linesPerSecond);
    std::printf("typed command p95, %s: %.1f ms (goal: at most 50 ms)\n", second,
                stats(result.side[1].typed).p95);
}

} // namespace flood
