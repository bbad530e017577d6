#include "completion/WordMemory.h"

#include "scrollback/TextFold.h"

#include <algorithm>

WordMemory::WordMemory(int capacity) : m_capacity(std::max(1, capacity)) {}

void WordMemory::learnReceived(const QString &line)
{
    if (!m_serverEcho)
        learn(line);
}

void WordMemory::learnCommand(const QString &command)
{
    if (!m_serverEcho)
        learn(command);
}

void WordMemory::learn(const QString &text)
{
    const int n = text.size();
    int i = 0;
    while (i < n) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && isWordChar(text.at(i)))
            ++i;
        const int length = i - start;
        // A run that begins with a digit or a mark is a number or debris, not a word.
        if (text.at(start).isLetter() && length >= MinLength && length <= MaxLength)
            learnWord(QStringView(text).mid(start, length));
    }
}

void WordMemory::learnWord(QStringView word)
{
    // A flood brings the same few words again and again: finding one costs no allocation (the
    // key's buffer is reused). Folded keys are as long as their spelling, so the typed part of
    // a word and the rest of a candidate meet where they should (ß stays ß, ẞ becomes ß).
    TextFold::fold(word, m_key);
    const auto found = m_index.constFind(m_key);
    if (found != m_index.constEnd()) {
        const auto it = found.value();
        if (it->word != word)
            it->word = word.toString();
        if (it != m_words.begin())
            m_words.splice(m_words.begin(), m_words, it);
        return;
    }
    if (int(m_words.size()) >= m_capacity) {
        m_index.remove(m_words.back().key);
        m_words.pop_back();
    }
    m_words.push_front(Entry{word.toString(), m_key});
    m_index.insert(m_key, m_words.begin());
}

QStringList WordMemory::candidates(const QString &prefix, int limit) const
{
    QStringList out;
    if (prefix.isEmpty() || limit == 0)
        return out;
    QString folded;
    TextFold::fold(prefix, folded);
    for (const Entry &entry : m_words) {
        if (entry.key.size() > folded.size() && entry.key.startsWith(folded)) {
            out.append(entry.word);
            if (limit > 0 && out.size() >= limit)
                break;
        }
    }
    return out;
}

void WordMemory::clear()
{
    m_words.clear();
    m_index.clear();
}

int WordMemory::wordStart(const QString &text, int pos)
{
    pos = std::clamp(pos, 0, int(text.size()));
    while (pos > 0 && isWordChar(text.at(pos - 1)))
        --pos;
    return pos;
}
