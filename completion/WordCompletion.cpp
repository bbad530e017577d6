/*
 * Completes the word left of the cursor and steps through its candidates. complete() continues a
 * round only when it gets back exactly the text and cursor that fill() stored last; otherwise it
 * resets and tries to start a new one. fill() rebuilds the line from the parts saved at the start,
 * so no step builds on an earlier candidate.
 */
#include "completion/WordCompletion.h"

#include "completion/WordMemory.h"

WordCompletion::WordCompletion(const WordMemory *memory) : m_memory(memory) {}

bool WordCompletion::complete(const QString &text, int cursor, QString *newText, int *newCursor)
{
    // Checked before the round is continued, so an echo switched on midway also drops the saved
    // text.
    if (!m_memory || m_memory->serverEchoes()) {
        reset();
        return false;
    }
    if (m_inRound && text == m_lastText && cursor == m_lastCursor) {
        // The last candidate is followed by the line as typed, then the round begins again.
        m_index = m_index + 1 < m_candidates.size() ? m_index + 1 : -1;
        fill(newText, newCursor);
        return true;
    }

    reset();
    if (cursor < 0 || cursor > text.size())
        return false;
    if (cursor < text.size() && WordMemory::isWordChar(text.at(cursor)))
        return false;
    const int start = WordMemory::wordStart(text, cursor);
    // The first test also guards the second: at the end of the line with no word before it, start
    // would be out of range for at().
    if (start == cursor || !text.at(start).isLetter())
        return false;
    const QString typed = text.mid(start, cursor - start);
    const QStringList found = m_memory->candidates(typed);
    if (found.isEmpty())
        return false;

    m_inRound = true;
    m_head = text.left(start);
    m_typed = typed;
    m_tail = text.mid(cursor);
    m_candidates = found;
    m_index = 0;
    fill(newText, newCursor);
    return true;
}

void WordCompletion::reset()
{
    m_inRound = false;
    m_head.clear();
    m_typed.clear();
    m_tail.clear();
    m_candidates.clear();
    m_index = -1;
    m_lastText.clear();
    m_lastCursor = -1;
}

void WordCompletion::fill(QString *newText, int *newCursor)
{
    // Case-folded keys are as long as their spelling, so the candidate's rest starts where
    // the typed letters end.
    const QString word = m_index < 0 ? m_typed : m_typed + m_candidates.at(m_index).mid(m_typed.size());
    m_lastText = m_head + word + m_tail;
    m_lastCursor = m_head.size() + word.size();
    if (newText)
        *newText = m_lastText;
    if (newCursor)
        *newCursor = m_lastCursor;
}
