#pragma once

#include <QStringList>
#include <QTextBrowser>
#include <QTextCharFormat>

class QTextCursor;

// The read-only output view that renders ANSI SGR colour sequences.
//
// The console keeps the rendition of the incoming stream (colours, underline, weight) in
// `format`, so a colour set at the very end of one chunk applies to the text of the next,
// and an SGR sequence cut in two by a read boundary is held back until the rest arrives.
// Keys and clicks are not used by the view; they are marked ignored so they travel on to
// the parent widgets.
class QTextConsole : public QTextBrowser
{
public:
    explicit QTextConsole(QWidget *parent = nullptr);

    // Inserts text at the end, turning ESC[...m sequences into character formats.
    void insertAnsiText(const QString &text);
    void applyAnsiCodes(QTextCursor &cursor, const QStringList &codes);

    // Forgets a sequence held back at the end of the previous chunk (a new connection
    // starts a new stream).
    void resetAnsiStream();

    bool bright;

    // A tail longer than this is not held back but shown as text, so a stream of endless
    // parameters cannot make the console hoard memory.
    static constexpr int MaxHeldTail = 256;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyCode(QTextCharFormat &format, int code);
    void insertSegment(QTextCursor &cursor, const QChar *begin, int length);
    void keepFormatAtCursor(bool always);

    QTextCharFormat format; // rendition in force for the next character of the stream
    QString heldTail;       // start of an SGR sequence that the last chunk ended with
};
