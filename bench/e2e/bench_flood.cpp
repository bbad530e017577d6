// Responsiveness during a flood, as a player meets it: the real client under an X server,
// connected to a loopback server that floods it at full speed, and real X key presses
// (XTest) of keypad 8 and of a typed command. Measured: the time from the key press until
// the command's bytes reach the server, first with the server quiet (the baseline of the
// same run), then while it floods coloured lines, then while it floods random bytes; and
// how many lines per second the client takes in during the coloured flood.
//
//   tools/x11-run.sh --screen 1920x1200 -- env QT_QPA_PLATFORM=xcb build/bench/e2e/bench_e2e_flood [samples] [client]
//
// `client` defaults to the kelvor built beside this program; give another build's binary to
// compare versions on the same machine in the same way.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ClientLaunch.h"
#include "XWindowWatch.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int fail(const char *what)
{
    std::fprintf(stderr, "bench_e2e_flood: %s\n", what);
    return 1;
}

void press(Display *d, KeySym sym, bool down)
{
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
    XFlush(d);
}

void tap(Display *d, KeySym sym)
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
bool waitFor(int fd, const std::string &word, std::string &seen)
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

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.95), ms.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
    const QString clientBinary = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KELVOR_BINARY);

    XWindowWatch watch;
    Display *d = watch.display();
    if (!d)
        return fail("no X display (run under tools/x11-run.sh)");
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor))
        return fail("the X server has no XTest");

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return fail("cannot listen on loopback");

    // A private copy of the client whose configuration already points at our server.
    QTemporaryDir binDir, workDir;
    const QString binary = binDir.path() + QStringLiteral("/kelvor");
    if (!QFile::copy(clientBinary, binary))
        return fail("cannot copy the client");
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(binDir.path() + QStringLiteral("/Kelvor.kv"));
    if (!config.open(QIODevice::WriteOnly))
        return fail("cannot write the configuration");
    config.write(QStringLiteral("[User]\naddress=127.0.0.1\nport=%1\ntls=0\nautologin=0\n")
                     .arg(ntohs(addr.sin_port))
                     .toUtf8());
    config.close();

    QProcess client;
    const Window w = launchClient(client, binary, workDir.path(), watch);
    if (!w)
        return fail("the window did not show");

    // Up puts the focus into the command line, Tab into the address field, Return connects.
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        tap(d, XK_Up);
        tap(d, XK_Tab);
        tap(d, XK_Return);
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 3000) == 1)
            fd = ::accept(listener, nullptr, nullptr);
    }
    if (fd < 0)
        return fail("the client did not connect");
    // Into the command line (a client that moves the focus there itself is not harmed).
    XSync(d, False);
    usleep(300 * 1000);
    tap(d, XK_Up);

    const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
    XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
    XSync(d, False);

    std::printf("client: %s\n", qPrintable(clientBinary));
    std::printf("%-16s %-10s %10s %10s %10s %14s\n", "flood", "command", "p50 ms", "p95 ms", "max ms",
                "flood lines/s");
    std::string seen;
    const std::pair<Flood, const char *> floods[] = {
        {Flood::Quiet, "none"}, {Flood::Lines, "coloured lines"}, {Flood::Noise, "random bytes"}};
    for (const auto &flood : floods) {
        Flooder flooder(fd, flood.first);
        // Let the flood fill every buffer between us and the client first.
        usleep(flood.first == Flood::Quiet ? 100 * 1000 : 1000 * 1000);
        QElapsedTimer floodTime;
        floodTime.start();
        const long long floodStart = flooder.bytes();
        const double linesStart = flooder.lines();
        std::vector<double> keypad, typed;
        bool answered = true;
        for (int i = 0; i < samples && answered; ++i) {
            QElapsedTimer t;
            press(d, XK_KP_8, true);
            t.start();
            answered = waitFor(fd, "norden", seen);
            press(d, XK_KP_8, false);
            if (!answered)
                break;
            keypad.push_back(t.nsecsElapsed() / 1e6);

            tap(d, XK_s);
            tap(d, XK_c);
            tap(d, XK_h);
            tap(d, XK_a);
            tap(d, XK_u);
            press(d, XK_Return, true);
            t.restart();
            answered = waitFor(fd, "schau", seen);
            press(d, XK_Return, false);
            if (answered)
                typed.push_back(t.nsecsElapsed() / 1e6);
        }
        if (!answered) {
            // The client did not let a command through at all: that is the figure.
            std::printf("%-16s %-10s no command reached the server within 30 s\n", flood.second, "");
            std::fflush(stdout);
            break;
        }
        const double seconds = floodTime.nsecsElapsed() / 1e9;
        const double linesPerSecond = (flooder.lines() - linesStart) / seconds;
        flooder.stop();
        const Stats k = stats(keypad), c = stats(typed);
        char rate[32] = "-";
        if (flood.first == Flood::Lines)
            std::snprintf(rate, sizeof rate, "%.0f", linesPerSecond);
        else if (flood.first == Flood::Noise)
            std::snprintf(rate, sizeof rate, "(%.1f MB/s)",
                          double(flooder.bytes() - floodStart) / seconds / 1e6);
        std::printf("%-16s %-10s %10.1f %10.1f %10.1f %14s\n", flood.second, "keypad 8", k.p50, k.p95, k.max,
                    rate);
        std::printf("%-16s %-10s %10.1f %10.1f %10.1f %14s\n", flood.second, "schau", c.p50, c.p95, c.max,
                    "");
        std::fflush(stdout);
        seen.clear();
    }

    XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
    XSync(d, False);
    ::close(fd);
    client.terminate();
    client.waitForFinished(10000);
    return 0;
}
