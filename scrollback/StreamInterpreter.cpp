/*
 * Applies colour codes one at a time, in order, to a rendition and a bright flag. The order
 * matters because bright affects only colour codes that come after it.
 */
#include "scrollback/StreamInterpreter.h"

void StreamInterpreter::applyCodes(const std::vector<int> &codes)
{
    for (const int code : codes)
        applyCode(m_rendition, m_bright, code);
}

void StreamInterpreter::applyCode(Rendition &r, bool &bright, int code)
{
    switch (code) {
    case 0:
        r.foreground = 0;
        r.background = 0;
        r.setFlag(Rendition::Underline, false);
        r.setFlag(Rendition::NormalWeight, true);
        bright = false;
        break;
    case 1:
        // Bold is shown as the bright colour row only; the weight stays.
        bright = true;
        break;
    case 4:
        r.setFlag(Rendition::Underline, true);
        break;
    case 22:
        bright = false;
        break;
    case 24:
        r.setFlag(Rendition::Underline, false);
        break;
    case 39:
        r.foreground = 0;
        break;
    case 49:
        r.background = 0;
        break;
    default:
        // With bright set, 31 gives table index 1 + 8 = 9, without it 1. A later 22 does not
        // change a colour already chosen.
        if (code >= 30 && code <= 37)
            r.foreground = Rendition::tableColour(code - 30 + (bright ? 8 : 0));
        else if (code >= 40 && code <= 47)
            r.background = Rendition::tableColour(code - 40 + (bright ? 8 : 0));
        break;
    }
}
