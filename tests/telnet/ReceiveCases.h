#pragma once

// The receive machine's cases, shared by the engine test (fed whole, one byte and two bytes
// per read: all rows) and the socket test (sent whole over a loopback connection: the rows of
// socketRows(), one or a few of each kind, since over a socket they show that the bytes
// reach the engine and its answers and signals leave it, not the parsing again).
//
// Columns: input bytes, expected text (transcript notation) and the expected events in order:
// "send <bytes>" for bytes written back to the server, "echo on"/"echo off" for echoLocal,
// "server echo on"/"server echo off" for serverEcho, "eor" for endOfRecord. Every row ends outside a
// subnegotiation, so a probe sent after it is understood.

#include "tests/telnet/Transcript.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace receivecases
{

// Must run before addRows(), and the column order and types here must match what row() streams in,
// since Qt checks each value against its column.
inline void addColumns()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("events");
}

// The rows sent over a real socket: text with line ends that cross a read, colour codes
// and UTF-8, a doubled 255, end of record, answers to the option requests, echo on and off,
// the window size and the terminal type subnegotiations, and an abandoned one.
inline QStringList socketRows()
{
    return {QStringLiteral("CR LF is one line end"),
            QStringLiteral("trailing CR waits"),
            QStringLiteral("colour codes pass"),
            QStringLiteral("UTF-8 passes"),
            QStringLiteral("IAC IAC is one 255"),
            QStringLiteral("WILL EOR then EOR"),
            QStringLiteral("WILL 3 refused"),
            QStringLiteral("DO 24 accepted"),
            QStringLiteral("negotiation between text"),
            QStringLiteral("WILL 1, WILL 1, WONT 1, WILL 1"),
            QStringLiteral("DO 1, DONT 1, DONT 1"),
            QStringLiteral("DO 31 repeated"),
            QStringLiteral("TTYPE SEND"),
            QStringLiteral("subnegotiation data is not text"),
            QStringLiteral("SB opt IAC x abandons")};
}

// Rows are added only if `only` is empty or names them; a name in `only` that is no row
// stops the test at once, so a renamed row cannot silently drop out of the socket test.
class RowFilter
{
public:
    explicit RowFilter(const QStringList &only) : m_only(only.begin(), only.end()) {}
    ~RowFilter()
    {
        const QSet<QString> missing = m_only - m_seen;
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "receive cases: no row named \"%s\"\n",
                         qPrintable(QStringList(missing.values()).join(QStringLiteral("\", \""))));
            std::abort();
        }
    }
    bool wanted(const char *name)
    {
        const QString n = QString::fromUtf8(name);
        m_seen.insert(n);
        return m_only.isEmpty() || m_only.contains(n);
    }

private:
    QSet<QString> m_only;
    QSet<QString> m_seen;
};

inline QString send(const char *bytes)
{
    return QStringLiteral("send ") + transcript::encode(transcript::decode(bytes));
}

// Every row, or only those named in `only`.
inline void addRows(const QStringList &only = {})
{
    RowFilter filter(only);
    auto row = [&filter](const char *name, const char *input, const char *text,
                         const QStringList &events = {}) {
        if (filter.wanted(name))
            QTest::newRow(name) << transcript::decode(input) << transcript::encode(transcript::decode(text))
                                << events;
    };
    const QString echoOn = QStringLiteral("echo on");
    const QString echoOff = QStringLiteral("echo off");
    const QString eor = QStringLiteral("eor");
    const QString serverOn = QStringLiteral("server echo on");
    const QString serverOff = QStringLiteral("server echo off");

    // Line ends: every CR is swallowed, no LF is lost.
    row("CR LF is one line end", "a%0D%0Ab", "a%0Ab");
    row("LF CR is one line end", "a%0A%0Db", "a%0Ab");
    row("CR LF CR LF is two", "a%0D%0A%0D%0Ab", "a%0A%0Ab");
    row("bare LF is kept", "a%0Ab", "a%0Ab");
    row("bare LF line ends keep their breaks", "one%0Atwo%0Athree%0A", "one%0Atwo%0Athree%0A");
    row("LF LF is two", "a%0A%0Ab", "a%0A%0Ab");
    row("LF CR LF is two", "a%0A%0D%0Ab", "a%0A%0Ab");
    row("LF CR CR LF is two", "a%0A%0D%0D%0Ab", "a%0A%0Ab");
    row("CR NUL is a bare carriage return", "a%0D%00b", "ab");
    row("CR CR LF is one line end", "a%0D%0D%0Ab", "a%0Ab");
    row("CR CR is a line end", "a%0D%0Db", "a%0Ab");
    row("CR CR NUL is one line end", "a%0D%0D%00b", "a%0Ab");
    row("CR CR CR CR is two", "a%0D%0D%0D%0Db", "a%0A%0Ab");
    row("CR CR CR LF is two", "a%0D%0D%0D%0Ab", "a%0A%0Ab");
    row("CR CR LF LF is two", "a%0D%0D%0A%0Ab", "a%0A%0Ab");
    row("CR CR LF CR LF is two", "a%0D%0D%0A%0D%0Ab", "a%0A%0Ab");
    row("CR CR before a command", "a%0D%0D%FF%F9b", "a%0Ab");
    row("trailing CR CR is given at once", "a%0D%0D", "a%0A");
    row("CR before text is dropped", "a%0Db", "ab");
    row("LF CR NUL leaves the NUL as text", "a%0A%0D%00b", "a%0A%00b");
    row("NUL in text is text", "a%00b", "a%00b");
    row("CR before a command is dropped", "a%0D%FF%F9b", "ab");
    row("LF before a command is kept", "a%0A%FF%F9b", "a%0Ab");
    row("CR then IAC IAC", "a%0D%FF%FFb", "a%FFb");
    row("trailing CR waits", "a%0D", "a");
    row("trailing LF is given at once", "a%0A", "a%0A");
    row("colour codes pass", "%1B[1;31mrot%1B[0m%0D%0A", "%1B[1;31mrot%1B[0m%0A");
    row("UTF-8 passes", "Gr%C3%BC%C3%9Fe%0D%0A", "Gr%C3%BC%C3%9Fe%0A");

    // Commands in text.
    row("IAC IAC is one 255", "a%FF%FFb", "a%FFb");
    row("GA adds nothing", "a%FF%F9b", "ab");
    row("NOP SE DM BRK IP AO AYT EC EL are ignored",
        "a%FF%F1%FF%F0%FF%F2%FF%F3%FF%F4%FF%F5%FF%F6%FF%F7%FF%F8b", "ab");
    row("IAC 0 is dropped", "a%FF%00b", "ab");
    row("IAC 1 is dropped", "a%FF%01b", "ab");
    row("IAC 238 is dropped", "a%FF%EEb", "ab");
    row("EOR", "a%FF%EFb", "ab", {eor});
    row("WILL EOR then EOR", "%FF%FB%19x%FF%EF", "x", {send("%FF%FD%19"), eor});

    // Option policy.
    row("WILL 0 accepted", "%FF%FB%00", "", {send("%FF%FD%00")});
    row("WILL 2 accepted", "%FF%FB%02", "", {send("%FF%FD%02")});
    row("WILL 3 refused", "%FF%FB%03", "", {send("%FF%FE%03")});
    row("WILL 24 refused", "%FF%FB%18", "", {send("%FF%FE%18")});
    row("WILL 31 refused", "%FF%FB%1F", "", {send("%FF%FE%1F")});
    row("WILL 200 refused", "%FF%FB%C8", "", {send("%FF%FE%C8")});
    row("DO 0 accepted", "%FF%FD%00", "", {send("%FF%FB%00")});
    row("DO 2 accepted", "%FF%FD%02", "", {send("%FF%FB%02")});
    row("DO 3 refused", "%FF%FD%03", "", {send("%FF%FC%03")});
    row("DO 25 refused", "%FF%FD%19", "", {send("%FF%FC%19")});
    row("DO 24 accepted", "%FF%FD%18", "", {send("%FF%FB%18")});
    row("DO 24 twice answered once", "%FF%FD%18%FF%FD%18", "", {send("%FF%FB%18")});
    row("WONT 5", "%FF%FC%05", "", {send("%FF%FE%05")});
    row("WONT 5 twice answered once", "%FF%FC%05%FF%FC%05", "", {send("%FF%FE%05")});
    row("DONT 5", "%FF%FE%05", "", {send("%FF%FC%05")});
    row("WILL 2 WONT 2 WILL 2", "%FF%FB%02%FF%FC%02%FF%FB%02", "",
        {send("%FF%FD%02"), send("%FF%FE%02"), send("%FF%FD%02")});
    row("negotiation between text", "ab%FF%FB%03cd", "abcd", {send("%FF%FE%03")});

    // Echo and its suppression.
    // Only the server's WILL/WONT say whether it echoes for us; our DO/DONT do not.
    row("WILL 1", "%FF%FB%01", "", {echoOff, serverOn, send("%FF%FD%01")});
    row("WILL 1, WILL 1, WONT 1, WILL 1", "%FF%FB%01%FF%FB%01%FF%FC%01%FF%FB%01", "",
        {echoOff, serverOn, send("%FF%FD%01"), echoOff, serverOn, echoOn, serverOff, send("%FF%FE%01"),
         echoOff, serverOn, send("%FF%FD%01")});
    row("DO 1", "%FF%FD%01", "", {send("%FF%FB%01"), echoOn});
    row("DO 1, DONT 1, DONT 1", "%FF%FD%01%FF%FE%01%FF%FE%01", "",
        {send("%FF%FB%01"), echoOn, send("%FF%FC%01"), echoOff, echoOff});
    row("WILL 1 then DONT 1", "%FF%FB%01%FF%FE%01", "",
        {echoOff, serverOn, send("%FF%FD%01"), send("%FF%FC%01"), echoOff});

    // Window size: confirmed every time, no size sent while it is unknown.
    row("DO 31", "%FF%FD%1F", "", {send("%FF%FB%1F")});
    row("DO 31 repeated", "%FF%FD%1F%FF%FD%1F%FF%FD%1F", "",
        {send("%FF%FB%1F"), send("%FF%FB%1F"), send("%FF%FB%1F")});

    // Subnegotiation.
    row("TTYPE SEND", "%FF%FD%18%FF%FA%18%01%FF%F0", "",
        {send("%FF%FB%18"), send("%FF%FA%18%00MurvaskTerminal%FF%F0")});
    row("TTYPE SEND asked twice", "%FF%FA%18%01%FF%F0%FF%FA%18%01%FF%F0", "",
        {send("%FF%FA%18%00MurvaskTerminal%FF%F0"), send("%FF%FA%18%00MurvaskTerminal%FF%F0")});
    row("TTYPE SEND with IAC IAC in data", "%FF%FA%18%01%FF%FFx%FF%F0", "",
        {send("%FF%FA%18%00MurvaskTerminal%FF%F0")});
    row("TTYPE SEND then SB starts another", "%FF%FA%18%01%FF%FA%18%01%FF%F0", "",
        {send("%FF%FA%18%00MurvaskTerminal%FF%F0"), send("%FF%FA%18%00MurvaskTerminal%FF%F0")});
    row("TTYPE IS from the server is ignored", "%FF%FA%18%00xyz%FF%F0", "");
    row("TTYPE with empty data is ignored", "%FF%FA%18%FF%F0", "");
    row("other subnegotiation is discarded", "a%FF%FA%1F%00%50%00%18%FF%F0b", "ab");
    row("subnegotiation data is not text", "a%FF%FA%18%0D%0Axyz%FF%F0b", "ab");
    row("SB IAC IAC: the rest is text", "%FF%FA%FF%FFab", "ab");
    row("SB IAC x is dropped", "%FF%FA%FF%01ab", "ab");
    row("SB opt IAC x abandons", "%FF%FA%18%01%FF%01ab%FF%F0", "ab");
    row("abandoned TTYPE SEND is not answered", "%FF%FA%18%01%FF%F9%FF%F0c", "c");
}

} // namespace receivecases
