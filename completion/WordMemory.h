#pragma once

// The words the command line can complete: learned from the lines the game sends and from the
// player's own commands, newest first, bounded.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <list>

// A word is a run of letters, combining marks and digits that begins with a letter: umlauts,
// ß and every other letter Unicode knows count, punctuation and blanks separate. Words shorter
// than MinLength are not worth completing and longer than MaxLength are not words (a hash, a
// line of dashes) and are not kept. Words are told apart without regard to case; a word seen
// again becomes the newest and keeps the spelling it was last seen in.
//
// While the server echoes what is typed (it asked for a password), nothing is learned: neither
// the lines it sends then nor the line the player types, which is the password.
class WordMemory
{
public:
    static constexpr int DefaultCapacity = 4000;
    static constexpr int MinLength = 3;
    static constexpr int MaxLength = 40;

    // Keeps at most `capacity` words (at least one); the oldest goes first.
    explicit WordMemory(int capacity = DefaultCapacity);

    // A line the game sent, as plain text (no colour codes).
    void learnReceived(const QString &line);
    // A command the player sent.
    void learnCommand(const QString &command);

    void setServerEcho(bool on) { m_serverEcho = on; }
    bool serverEchoes() const { return m_serverEcho; }

    // The words that begin with `prefix` (case ignored) and are longer than it, newest first;
    // at most `limit` of them when it is not negative. An empty prefix has no candidates.
    QStringList candidates(const QString &prefix, int limit = -1) const;

    int size() const { return int(m_words.size()); }
    int capacity() const { return m_capacity; }
    void clear();

    static bool isWordChar(QChar c) { return c.isLetter() || c.isMark() || c.isDigit(); }
    // Where the run of word characters that ends at `pos` starts (pos itself if there is none).
    static int wordStart(const QString &text, int pos);

private:
    struct Entry {
        QString word; // as last seen
        QString key;  // case-folded
    };

    void learn(const QString &text);
    void learnWord(QStringView word);

    int m_capacity;
    bool m_serverEcho = false;
    std::list<Entry> m_words; // newest first
    QHash<QString, std::list<Entry>::iterator> m_index;
    QString m_key; // the key of the word being learned, its buffer kept between words
};
