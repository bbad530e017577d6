#include "telnet/TelnetEngine.h"

#include <cstring>

namespace telnet
{

/*
 * Line ends. Servers end lines with CR LF, LF CR or a bare LF, some with CR CR LF, and RFC 854
 * uses CR NUL for a carriage return without a new line. A terminal view has nothing to do
 * with a carriage return, so every CR is swallowed, and no line break is ever lost:
 *
 *   state      byte    output    next        why
 *   Data       LF      LF        AfterLf     a line feed always counts
 *   Data       CR      -         AfterCr     wait for its partner
 *   AfterCr    LF      LF        Data        CR LF: one line end
 *   AfterCr    NUL     -         Data        CR NUL: bare carriage return
 *   AfterCr    CR      LF        AfterCrCr   CR CR: a line end; an LF may still belong to it
 *   AfterCr    IAC     -         Iac         bare CR, then a command
 *   AfterCr    other   the byte  Data        bare CR, then text
 *   AfterCrCr  LF      -         Data        CR CR LF: the line end already given
 *   AfterCrCr  NUL     -         Data        the second CR's partner, as after CR
 *   AfterCrCr  CR      -         AfterCr     a new CR waits for its partner
 *   AfterCrCr  IAC     -         Iac
 *   AfterCrCr  other   the byte  Data
 *   AfterLf    CR      -         Data        LF CR: the CR belongs to the LF just given
 *   AfterLf    LF      LF        AfterLf     LF LF: two line ends
 *   AfterLf    IAC     -         Iac
 *   AfterLf    other   the byte  Data        (NUL included, as in Data)
 *
 * So CR LF, LF CR, CR CR, CR CR LF, CR CR NUL and LF each give one LF, LF LF gives two, CR NUL and a CR
 * before text give nothing, and the output never holds a CR. A pair split across two reads
 * behaves the same because the state outlives the read.
 */

constexpr char TelnetEngine::TerminalType[];

namespace
{

// Bytes that leave the plain-text fast path in the Data state.
struct SpecialTable {
    bool special[256] = {};
    constexpr SpecialTable() : special()
    {
        special[10] = true;
        special[13] = true;
        special[IAC] = true;
    }
};
constexpr SpecialTable kSpecial;

} // namespace

TelnetEngine::TelnetEngine(TelnetEvents &events) : m_events(events)
{
    m_sbBuffer.reserve(64);
}

void TelnetEngine::reset()
{
    m_peerDoDont.fill(0);
    m_peerWillWont.fill(0);
    m_replyDoDont.fill(0);
    m_replyWillWont.fill(0);
    m_state = RxState::Data;
    clearSb();
    m_sbOption = 0;
    m_sentWindowWidth = -1;
    m_sentWindowHeight = -1;
}

void TelnetEngine::setWindowSize(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
}

void TelnetEngine::appendSb(unsigned char c)
{
    if (m_sbBuffer.size() < MaxSubnegotiation)
        m_sbBuffer.push_back(c);
}

std::size_t TelnetEngine::feed(const unsigned char *in, std::size_t len, unsigned char *out)
{
    unsigned char *const outStart = out;
    std::size_t i = 0;
    while (i < len) {
        if (m_state == RxState::Data) {
            // Most of a game's output is plain text: copy runs of it without the switch.
            const std::size_t start = i;
            while (i < len && !kSpecial.special[in[i]])
                ++i;
            if (i > start) {
                std::memcpy(out, in + start, i - start);
                out += i - start;
            }
            if (i == len)
                break;
        }

        const unsigned char c = in[i++];
        // The transition function: one byte, one state change.
        switch (m_state) {
        case RxState::Data:
            if (c == 10) {
                *out++ = 10;
                m_state = RxState::AfterLf;
            } else if (c == 13) {
                m_state = RxState::AfterCr;
            } else if (c == IAC) {
                m_state = RxState::Iac;
            } else {
                *out++ = c;
            }
            break;

        case RxState::AfterCr:
            if (c == 10) {
                *out++ = 10;
                m_state = RxState::Data;
            } else if (c == 0) {
                m_state = RxState::Data;
            } else if (c == 13) {
                *out++ = 10;
                m_state = RxState::AfterCrCr;
            } else if (c == IAC) {
                m_state = RxState::Iac;
            } else {
                *out++ = c;
                m_state = RxState::Data;
            }
            break;

        case RxState::AfterCrCr:
            if (c == 10 || c == 0) {
                m_state = RxState::Data;
            } else if (c == 13) {
                m_state = RxState::AfterCr;
            } else if (c == IAC) {
                m_state = RxState::Iac;
            } else {
                *out++ = c;
                m_state = RxState::Data;
            }
            break;

        case RxState::AfterLf:
            if (c == 10) {
                *out++ = 10;
                m_state = RxState::AfterLf;
            } else if (c == 13) {
                m_state = RxState::Data;
            } else if (c == IAC) {
                m_state = RxState::Iac;
            } else {
                *out++ = c;
                m_state = RxState::Data;
            }
            break;

        case RxState::Iac:
            m_state = RxState::Data;
            if (c == IAC) {
                *out++ = IAC;
            } else if (c == EOR) {
                m_events.endOfRecord();
            } else if (c == SB) {
                clearSb();
                m_state = RxState::SbOption;
            } else if (c == WILL) {
                m_state = RxState::Will;
            } else if (c == WONT) {
                m_state = RxState::Wont;
            } else if (c == DO) {
                m_state = RxState::Do;
            } else if (c == DONT) {
                m_state = RxState::Dont;
            }
            // SE, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and the undefined 0-238 are dropped.
            break;

        case RxState::Will:
            m_state = RxState::Data;
            onWill(c);
            break;
        case RxState::Wont:
            m_state = RxState::Data;
            onWont(c);
            break;
        case RxState::Do:
            m_state = RxState::Data;
            onDo(c);
            break;
        case RxState::Dont:
            m_state = RxState::Data;
            onDont(c);
            break;

        case RxState::SbOption:
            if (c == IAC) {
                m_state = RxState::SbOptionIac;
            } else {
                clearSb();
                // Option codes above 127 read as negative, matching how the code is kept.
                m_sbOption = static_cast<signed char>(c);
                m_state = RxState::SbData;
            }
            break;

        case RxState::SbOptionIac:
            // No option code before the IAC: the subnegotiation is unusable.
            if (c == IAC) {
                clearSb();
                m_sbOption = -1;
            }
            m_state = RxState::Data;
            break;

        case RxState::SbData:
            if (c == IAC)
                m_state = RxState::SbDataIac;
            else
                appendSb(c);
            break;

        case RxState::SbDataIac:
            if (c == SE) {
                m_state = RxState::Data;
                handleSB();
                m_sbOption = 0;
                clearSb();
            } else if (c == SB) {
                m_state = RxState::SbOption;
                handleSB();
                clearSb();
            } else if (c == IAC) {
                appendSb(IAC);
                m_state = RxState::SbData;
            } else {
                // Anything else inside a subnegotiation breaks it off.
                clearSb();
                m_sbOption = 0;
                m_state = RxState::Data;
            }
            break;
        }
    }
    return static_cast<std::size_t>(out - outStart);
}

void TelnetEngine::sendCommand(unsigned char verb, unsigned char option)
{
    const unsigned char cmd[3] = {IAC, verb, option};
    m_events.sendBytes(cmd, sizeof cmd);
}

void TelnetEngine::onWill(unsigned char option)
{
    switch (option) {
    case OptBinary:
    case OptReconnect:
    case OptEndOfRecord:
        willsReply(option, DO);
        break;
    case OptEcho:
        // The server will echo, so we must not; what is typed now is not shown back.
        m_events.echoLocal(false);
        m_events.serverEcho(true);
        willsReply(option, DO);
        break;
    default:
        willsReply(option, DONT);
        break;
    }
}

void TelnetEngine::onDo(unsigned char option)
{
    switch (option) {
    case OptBinary:
    case OptReconnect:
    case OptTerminalType:
        doesReply(option, WILL);
        break;
    case OptEcho:
        doesReply(option, WILL);
        m_events.echoLocal(true);
        break;
    case OptWindowSize:
        // Always confirmed: some servers ask again to learn the size anew.
        m_peerDoDont[option] = DO;
        m_replyWillWont[option] = WILL;
        sendCommand(WILL, option);
        sendWindowSize();
        break;
    default:
        doesReply(option, WONT);
        break;
    }
}

void TelnetEngine::onWont(unsigned char option)
{
    if (option == OptEcho) {
        m_events.echoLocal(true);
        m_events.serverEcho(false);
    }
    wontsReply(option, DONT);
}

void TelnetEngine::onDont(unsigned char option)
{
    dontsReply(option, WONT);
    if (option == OptEcho)
        m_events.echoLocal(false);
}

// A request is answered once: the same request again gets no answer until the server has
// sent the opposite request for that option in between. `answered` remembers the verb we
// replied with, `requested` the server's request that it answered.
void TelnetEngine::replyOnce(unsigned char option, unsigned char verb,
                             std::array<unsigned char, 256> &answered,
                             std::array<unsigned char, 256> &requested, unsigned char request)
{
    if (answered[option] == verb && requested[option] == request)
        return;
    sendCommand(verb, option);
    answered[option] = verb;
    requested[option] = request;
}

void TelnetEngine::willsReply(unsigned char option, unsigned char verb)
{
    replyOnce(option, verb, m_replyDoDont, m_peerWillWont, WILL);
}

void TelnetEngine::wontsReply(unsigned char option, unsigned char verb)
{
    replyOnce(option, verb, m_replyDoDont, m_peerWillWont, WONT);
}

void TelnetEngine::doesReply(unsigned char option, unsigned char verb)
{
    replyOnce(option, verb, m_replyWillWont, m_peerDoDont, DO);
}

void TelnetEngine::dontsReply(unsigned char option, unsigned char verb)
{
    replyOnce(option, verb, m_replyWillWont, m_peerDoDont, DONT);
}

void TelnetEngine::handleSB()
{
    if (m_sbOption == OptTerminalType && !m_sbBuffer.empty() && m_sbBuffer.front() == TTypeSend) {
        unsigned char is[1 + sizeof TerminalType - 1];
        is[0] = TTypeIs;
        std::memcpy(is + 1, TerminalType, sizeof TerminalType - 1);
        sendSB(OptTerminalType, is, sizeof is);
    }
}

void TelnetEngine::sendWindowSize()
{
    if (!m_events.linkUp() || m_peerDoDont[OptWindowSize] != DO)
        return;
    if (m_windowWidth == m_sentWindowWidth && m_windowHeight == m_sentWindowHeight)
        return;
    m_sentWindowWidth = m_windowWidth;
    m_sentWindowHeight = m_windowHeight;
    const unsigned char size[4] = {
        static_cast<unsigned char>((m_windowWidth >> 8) & 0xff),
        static_cast<unsigned char>(m_windowWidth & 0xff),
        static_cast<unsigned char>((m_windowHeight >> 8) & 0xff),
        static_cast<unsigned char>(m_windowHeight & 0xff),
    };
    sendSB(OptWindowSize, size, sizeof size);
}

void TelnetEngine::sendSB(unsigned char option, const unsigned char *data, std::size_t len)
{
    // A 255 in the data would read as IAC on the other side, so it is doubled. Header, data
    // and trailer go out as one piece so no reader ever sees half of it; the longest we send
    // is the terminal type, anything longer goes out in parts.
    unsigned char buf[64] = {};
    std::size_t n = 0;
    auto put = [&](unsigned char c) {
        if (n == sizeof buf) {
            m_events.sendBytes(buf, n);
            n = 0;
        }
        buf[n++] = c;
    };
    put(IAC);
    put(SB);
    put(option);
    if (option == IAC)
        put(IAC);
    for (std::size_t i = 0; i < len; ++i) {
        put(data[i]);
        if (data[i] == IAC)
            put(IAC);
    }
    put(IAC);
    put(SE);
    m_events.sendBytes(buf, n);
}

} // namespace telnet
