/*
 * Copies the open line out, then resets it for the next.
 */
#include "scrollback/LineBuilder.h"

StyledLine LineBuilder::takeOpenLine()
{
    StyledLine line = m_open;
    m_open.clear();
    m_started = false;
    return line;
}
