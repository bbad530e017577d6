#pragma once

#include <QByteArray>

#include <vector>

// The server side of the telnet byte stream, as a pure engine: bytes from a client go in,
// complete input lines and option requests come out. No socket is involved, so every split
// of a sequence across reads can be fed in and checked byte by byte.
class TelnetFramer
{
public:
    enum Code : unsigned char {
        SE = 240,
        NOP = 241,
        GA = 249,
        SB = 250,
        WILL = 251,
        WONT = 252,
        DO = 253,
        DONT = 254,
        IAC = 255,
    };

    struct Event {
        enum Kind { Line, Will, Wont, Do, Dont, Subnegotiation };
        Kind kind;
        int option = 0;         // for Will/Wont/Do/Dont/Subnegotiation
        QByteArray data;        // the line without its line end, or the subnegotiation data
        bool truncated = false; // the line or the subnegotiation was longer than the bound

        bool operator==(const Event &o) const
        {
            return kind == o.kind && option == o.option && data == o.data && truncated == o.truncated;
        }
    };

    // A client can send a line of any length; we keep at most this much of it so that a
    // peer that never sends a line end cannot make the server grow without bound.
    static constexpr int MaxLine = 1024;
    static constexpr int MaxSubnegotiation = 256;

    void feed(const char *bytes, qsizetype count, std::vector<Event> &out);
    void feed(const QByteArray &bytes, std::vector<Event> &out)
    {
        feed(bytes.constData(), bytes.size(), out);
    }

private:
    enum class State {
        Data,
        AfterCr, // a CR ended a line; a following LF or NUL belongs to it
        Iac,
        Will,
        Wont,
        Do,
        Dont,
        SbOption,
        SbData,
        SbDataIac,
    };

    void dataByte(unsigned char byte);
    void endLine(std::vector<Event> &out);

    State m_state = State::Data;
    QByteArray m_line;
    bool m_lineTruncated = false;
    int m_sbOption = 0;
    QByteArray m_sb;
    bool m_sbTruncated = false;
};
