/*
 * Sorts a telnet byte stream into input lines, option requests and subnegotiations with a state
 * machine that takes one byte at a time. State, unfinished line and unfinished subnegotiation live
 * in the object, so a sequence may be split between two calls at any point. Events are appended to
 * the caller's vector in the order in which they were completed.
 */
#include "tools/demo-world/TelnetFramer.h"

// Bytes past the bound are dropped but remembered in the flag: of a line of 1030 bytes, the first
// 1024 are kept and the event is marked truncated.
void TelnetFramer::dataByte(unsigned char byte)
{
    if (m_line.size() < MaxLine)
        m_line.append(char(byte));
    else
        m_lineTruncated = true;
}

// An empty line produces an event as well, which lets the session answer a bare Enter with a fresh
// prompt.
void TelnetFramer::endLine(std::vector<Event> &out)
{
    out.push_back({Event::Line, 0, m_line, m_lineTruncated});
    m_line.clear();
    m_lineTruncated = false;
}

void TelnetFramer::feed(const char *bytes, qsizetype count, std::vector<Event> &out)
{
    for (qsizetype i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (m_state) {
        case State::AfterCr:
            // CR LF and CR NUL are one line end; a bare CR already ended its line.
            m_state = State::Data;
            // The line was reported at the CR, so its partner byte is swallowed even if it arrives
            // in a later call. Any other byte falls through as ordinary data: "a", CR, "b", LF
            // gives the lines "a" and "b".
            if (byte == '\n' || byte == 0)
                break;
            Q_FALLTHROUGH();
        case State::Data:
            if (byte == IAC)
                m_state = State::Iac;
            else if (byte == '\r') {
                endLine(out);
                m_state = State::AfterCr;
            } else if (byte == '\n')
                endLine(out);
            else if (byte != 0)
                dataByte(byte);
            break;
        case State::Iac:
            switch (byte) {
            case IAC:
                // A doubled IAC stands for one data byte of value 255. The line gathered so far is
                // untouched by commands in its middle.
                dataByte(byte);
                m_state = State::Data;
                break;
            case WILL:
                m_state = State::Will;
                break;
            case WONT:
                m_state = State::Wont;
                break;
            case DO:
                m_state = State::Do;
                break;
            case DONT:
                m_state = State::Dont;
                break;
            case SB:
                m_state = State::SbOption;
                break;
            default:
                // NOP, GA, AYT, IP and the rest carry no meaning for a game of lines.
                m_state = State::Data;
                break;
            }
            break;
        case State::Will:
        case State::Wont:
        case State::Do:
        case State::Dont: {
            static constexpr Event::Kind kinds[] = {Event::Will, Event::Wont, Event::Do, Event::Dont};
            // The four states and the kinds table must keep the same order: Do is two places after
            // Will, so idx is 2 and picks Event::Do.
            const int idx = int(m_state) - int(State::Will);
            out.push_back({kinds[idx], int(byte), {}, false});
            m_state = State::Data;
            break;
        }
        case State::SbOption:
            // Starts with an empty buffer and a cleared flag, so nothing from an earlier, possibly
            // broken subnegotiation gets into this one.
            m_sbOption = byte;
            m_sb.clear();
            m_sbTruncated = false;
            m_state = State::SbData;
            break;
        case State::SbData:
            if (byte == IAC) {
                m_state = State::SbDataIac;
            } else if (m_sb.size() < MaxSubnegotiation) {
                m_sb.append(char(byte));
            } else {
                m_sbTruncated = true;
            }
            break;
        case State::SbDataIac:
            // Inside the data, IAC IAC is again a single byte 255 and counts towards the bound,
            // while IAC SE completes the event.
            if (byte == IAC) {
                if (m_sb.size() < MaxSubnegotiation)
                    m_sb.append(char(byte));
                else
                    m_sbTruncated = true;
                m_state = State::SbData;
            } else if (byte == SE) {
                out.push_back({Event::Subnegotiation, m_sbOption, m_sb, m_sbTruncated});
                m_sb.clear();
                m_state = State::Data;
            } else {
                // Anything else inside a subnegotiation is a broken peer: drop what we
                // gathered and go back to reading text.
                m_sb.clear();
                m_state = State::Data;
            }
            break;
        }
    }
}
