#pragma once

// Interface agreed between the modules; the console module owns and completes this file.

#include <QStringList>
#include <QTextBrowser>

class QTextCursor;

// The read-only output view that renders ANSI SGR colour sequences.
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

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
