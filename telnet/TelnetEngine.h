#pragma once

// The telnet receive machine and negotiation policy, free of sockets and of Qt: bytes go in,
// text bytes come out, and everything else (replies to write, end of record, local echo)
// is handed to a TelnetEvents sink in the order the bytes asked for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet
{

// Command and option codes (RFC 854, RFC 885 and the option RFCs).
enum : unsigned char {
    IAC = 255,
    DONT = 254,
    DO = 253,
    WONT = 252,
    WILL = 251,
    SB = 250,
    GA = 249,
    EL = 248,
    EC = 247,
    AYT = 246,
    AO = 245,
    IP = 244,
    BRK = 243,
    DM = 242,
    NOP = 241,
    SE = 240,
    EOR = 239,
};

enum : unsigned char {
    OptBinary = 0,
    OptEcho = 1,
    OptReconnect = 2,
    OptSuppressGoAhead = 3,
    OptTerminalType = 24,
    OptEndOfRecord = 25,
    OptWindowSize = 31,
};

// Subnegotiation verbs of the terminal-type option (RFC 1091).
enum : unsigned char { TTypeIs = 0, TTypeSend = 1 };

// States of the receive machine; the numbers are part of the protocol state's meaning
// (0 is plain text) and are kept stable.
enum class RxState : int {
    Data = 0,        // ordinary text
    Iac = 1,         // IAC in text
    SbOption = 2,    // IAC SB
    Will = 3,        // IAC WILL
    Do = 4,          // IAC DO
    Wont = 5,        // IAC WONT
    Dont = 6,        // IAC DONT
    SbOptionIac = 7, // IAC SB IAC
    SbData = 8,      // IAC SB and an option code
    SbDataIac = 9,   // IAC inside subnegotiation data
    AfterCr = 10,    // a carriage return in text
    AfterLf = 11,    // a line feed in text
    AfterCrCr = 12,  // two carriage returns in text: a line end whose LF may still follow
};

constexpr int RxStateCount = 13;

// What the machine needs from its surroundings. Calls arrive while feed() runs, in stream order.
class TelnetEvents
{
public:
    virtual ~TelnetEvents() = default;
    // Bytes to put on the wire (negotiation answers, subnegotiations).
    virtual void sendBytes(const unsigned char *data, std::size_t len) = 0;
    virtual void endOfRecord() = 0;
    virtual void echoLocal(bool echo) = 0;
    // The server has taken over echoing (WILL ECHO, on) or given it back (WONT ECHO, off).
    // Unlike echoLocal, our own DO/DONT ECHO say nothing about it.
    virtual void serverEcho(bool on) { (void)on; }
    // Whether there is a live connection to send a window size over.
    virtual bool linkUp() const = 0;
};

class TelnetEngine
{
public:
    // The terminal type reported to the server on request.
    static constexpr char TerminalType[] = "MurvaskTerminal";
    // Subnegotiation data kept per subnegotiation. The only one we act on needs one byte;
    // the cap keeps a server that never sends IAC SE from growing the buffer without end.
    static constexpr std::size_t MaxSubnegotiation = 4096;

    explicit TelnetEngine(TelnetEvents &events);

    // Back to the state of a fresh connection: no options agreed, plain text expected.
    void reset();

    // Runs the receive machine over one read. Writes the text bytes to `out` (room for `len`
    // bytes is enough: no byte yields more than one) and returns how many were written.
    std::size_t feed(const unsigned char *in, std::size_t len, unsigned char *out);

    RxState state() const { return m_state; }
    // True once the server has asked us to transmit binary (its last answered DO/DONT 0 was DO).
    bool binaryMode() const { return m_peerDoDont[OptBinary] == DO; }

    int sbOption() const { return m_sbOption; }
    const std::vector<unsigned char> &sbBuffer() const { return m_sbBuffer; }

    // Window size reported by NAWS; (-1, -1) means "unknown" and is never sent.
    void setWindowSize(int width, int height);

private:
    // Loop prevention: each answers a request once and stays silent while the same request
    // is repeated, until the opposite request for that option has been answered in between.
    void willsReply(unsigned char option, unsigned char verb);
    void wontsReply(unsigned char option, unsigned char verb);
    void doesReply(unsigned char option, unsigned char verb);
    void dontsReply(unsigned char option, unsigned char verb);

    void handleSB();
    void sendWindowSize();
    // IAC SB option, the data with every 255 doubled, IAC SE.
    void sendSB(unsigned char option, const unsigned char *data, std::size_t len);

    void onWill(unsigned char option);
    void onWont(unsigned char option);
    void onDo(unsigned char option);
    void onDont(unsigned char option);
    void sendCommand(unsigned char verb, unsigned char option);
    void replyOnce(unsigned char option, unsigned char verb, std::array<unsigned char, 256> &answered,
                   std::array<unsigned char, 256> &requested, unsigned char request);
    void appendSb(unsigned char c);
    void clearSb() { m_sbBuffer.clear(); }

    TelnetEvents &m_events;

    int m_windowWidth = -1;
    int m_windowHeight = -1;
    int m_sentWindowWidth = -1;
    int m_sentWindowHeight = -1;

    RxState m_state = RxState::Data;
    std::array<unsigned char, 256> m_peerDoDont{};
    std::array<unsigned char, 256> m_peerWillWont{};
    std::array<unsigned char, 256> m_replyDoDont{};
    std::array<unsigned char, 256> m_replyWillWont{};

    std::vector<unsigned char> m_sbBuffer;
    int m_sbOption = 0;
};

} // namespace telnet
