#pragma once

// "Verlauf speichern…": the evening, or the selection, into a file as text or HTML.

#include "transcript/TranscriptWriter.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class QReadingPane;
class QTextConsole;
class SaveHistory;

// Asks with the dialog "Verlauf speichern" and writes what the player chose. The selection is
// the reading pane's while it is open and holds one, otherwise the console's. The file is
// proposed in the logs folder of the working directory (or the working directory itself), goes
// to disk whole or not at all (written aside, then put in place), is readable by its owner only
// (an evening holds the player's chat), and is never written through a symbolic link; an
// existing file is replaced only when the player says so. The outcome is told as a connection
// message.
class HistorySaver : public QObject
{
    Q_OBJECT

public:
    // `look` gives the colours of the moment (theme, readable colours); `times` whether the
    // times are shown (then the text has them too).
    HistorySaver(QWidget *window, QTextConsole *console, QReadingPane *pane,
                 std::function<TranscriptWriter::Look()> look, std::function<bool()> times);
    ~HistorySaver() override;

    // Asks and saves; true when a file was written.
    bool save();

    // Writes without asking (what save() does once the player has chosen); the message says
    // how it went.
    bool writeFile(const QString &path, TranscriptWriter::Format format, bool selectionOnly,
                   QString *message);

    SaveHistory *dialog() const { return m_dialog; }

signals:
    // "\n<Kelvor> Verlauf gespeichert: …" or "\n<Kelvor> Verlauf nicht gespeichert: …".
    void message(const QString &text);

private:
    bool selection(ScrollbackText::Place *from, ScrollbackText::Place *to) const;
    bool mayReplace(const QString &path);

    QWidget *m_window;
    QTextConsole *m_console;
    QReadingPane *m_pane;
    std::function<TranscriptWriter::Look()> m_look;
    std::function<bool()> m_times;
    // Without a parent, like the window's other dialogs: it takes its theme when it is shown.
    SaveHistory *m_dialog;
};
