#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Splits a stream of text chunks into plain text and SGR sequences (ESC [ digits and
// semicolons m), without knowing anything about how either is shown.
//
// A chunk that ends with the beginning of a sequence (ESC, ESC[, ESC[3;1 ...) holds that
// tail back and puts it in front of the next chunk, so a sequence cut by a read boundary
// is still recognised. The tail is bounded by MaxHeldTail: a longer one is passed on as
// text, so endless parameters cannot make the scanner hoard memory. Everything that is not
// a complete sequence (other escape sequences, a lone ESC, ESC[m's relatives with other
// final letters) comes out as text.
//
// Use: feed() a chunk, then call next() until it returns false.
class AnsiScanner
{
public:
    static constexpr int MaxHeldTail = 256;

    enum class Kind { Text, Codes };

    struct Token {
        Kind kind = Kind::Text;
        QStringView text;                        // Kind::Text: the characters, never empty;
                                                 // Kind::Codes: the whole sequence, as received
        const std::vector<int> *codes = nullptr; // Kind::Codes: the numbers, in order
    };

    // Starts on the next chunk; the tokens of the previous one must have been taken.
    void feed(const QString &chunk);

    // The next token of the fed chunk; false when the chunk is used up. The views stay
    // valid until the next feed().
    bool next(Token &token);

    // Forgets a held tail (a new connection starts a new stream).
    void reset();

    QStringView heldTail() const { return QStringView(tail); }

    // The numbers of one parameter string, in order. Each piece between semicolons is a
    // decimal number of its own; empty pieces and values beyond int are skipped. No
    // parameters at all (ESC[m) is the short form of 0.
    static void parseParameters(QStringView params, std::vector<int> &codes);

    // One piece read as a decimal number of ASCII digits (leading zeros allowed); false for
    // an empty piece, any other character, or a value beyond int.
    static bool parseCode(QStringView piece, int &value);

private:
    QString text; // the tail held back last time followed by the chunk
    QString tail; // start of a sequence that the last chunk ended with
    int end = 0;  // where the walkable part of text ends (the new tail starts)
    int from = 0; // where the search for the next ESC goes on
    int segmentStart = 0;
    int pendingCodesStart = -1; // a sequence found behind a text token, given out next
    int pendingCodesEnd = -1;
    std::vector<int> codes;
};
