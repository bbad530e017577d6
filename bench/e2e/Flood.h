#pragma once

// What the X benchmarks share about a flood: real key presses (XTest), a writer thread that
// floods a connected client as fast as it takes the bytes, and reading what the client sends
// back until a given command has arrived.

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

} // namespace flood
