#pragma once

#include "AnsiScanner.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QTextDecoder;

// The received text as plain lines for speech: the chunks of the connection are decoded as
// UTF-8 (a character cut by a read boundary comes out whole), colour sequences and other
// escape sequences and control characters are removed, and each complete line is given once,
// in order, without its line feed. A prompt without a line end is given once it has stood
// for PromptDelayMs with nothing after it; when its line is completed later, only the rest
// follows. A line longer than MaxLineLength is given in pieces of that length, so a line
// without end neither grows without bound nor keeps speech waiting.
class LineSplitter : public QObject
{
    Q_OBJECT

public:
    static constexpr int PromptDelayMs = 400;
    static constexpr int MaxLineLength = 4096;

    explicit LineSplitter(QObject *parent = nullptr);
    ~LineSplitter() override;

public slots:
    void receive(const char *bytes, int count);
    // A new connection: nothing of the previous stream is carried over.
    void reset();

signals:
    void line(const QString &plain);

private:
    void append(QStringView text);
    void giveRest();

    QTextDecoder *decoder;
    AnsiScanner scanner;
    QString partial;       // the line being received
    int given = 0;         // how much of `partial` has been given already (a prompt)
    bool inEscape = false; // inside an escape sequence other than SGR, carried across chunks
    QTimer prompt;
};
