/*
 * Takes the scrollback to a file, from the player's choice to the finished write. save() runs the
 * dialog, asks again before an existing file is replaced, and hands the choice to writeFile(),
 * whose report it emits as message(). writeFile() makes its own checks of the path and can be
 * called without the dialog. Both use selection(), which turns the selection on screen into places
 * in the scrollback store.
 */
#include "mainwindow/HistorySaver.h"

#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "dialogs/SaveHistory.h"
#include "scrollback/ScrollbackStore.h"
#include "session/WriteFailure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>

#include <cerrno>

HistorySaver::HistorySaver(QWidget *window, QTextConsole *console, QReadingPane *pane,
                           std::function<TranscriptWriter::Look()> look, std::function<bool()> times)
    : QObject(window), m_window(window), m_console(console), m_pane(pane), m_look(std::move(look)),
      m_times(std::move(times)), m_dialog(new SaveHistory())
{
    setObjectName(QStringLiteral("historySaver"));
}

HistorySaver::~HistorySaver()
{
    // No parent widget owns the dialog, so Qt would not delete it with the window.
    delete m_dialog;
}

bool HistorySaver::selection(ScrollbackText::Place *from, ScrollbackText::Place *to) const
{
    // The pane's selection while it is open and holds one, otherwise the console's.
    const bool pane = m_pane->isOpen() && m_pane->textCursor().hasSelection();
    const QTextCursor cursor = pane ? m_pane->textCursor() : m_console->textCursor();
    if (!cursor.hasSelection())
        return false;
    // A cursor position counts only within its own document, so the widget that supplied the
    // cursor must also translate it.
    const auto placeOf = [&](int position, ScrollbackText::Place *place) {
        return pane ? m_pane->placeOf(position, &place->line, &place->column)
                    : m_console->placeOf(position, &place->line, &place->column);
    };
    // selectionStart() is the smaller position whichever way the player dragged. If either end has
    // no place the result is false, and *from may already be written.
    return placeOf(cursor.selectionStart(), from) && placeOf(cursor.selectionEnd(), to);
}

bool HistorySaver::save()
{
    ScrollbackText::Place from, to;
    // This only tells the dialog whether a selection exists; writeFile() looks up the ends again
    // when it writes.
    const bool hasSelection = selection(&from, &to);
    const QDir here = QDir::current();
    const QString folder =
        here.exists(QStringLiteral("logs")) ? here.filePath(QStringLiteral("logs")) : here.path();
    m_dialog->prepare(hasSelection, folder, QDateTime::currentDateTime());
    if (m_dialog->exec() != QDialog::Accepted)
        return false;
    const QString path = m_dialog->filePath();
    // A symbolic link skips the question because writeFile() refuses it anyway, with a message.
    if (QFileInfo(path).exists() && !QFileInfo(path).isSymLink() && !mayReplace(path))
        return false;
    const TranscriptWriter::Format format = m_dialog->format() == SaveHistory::Format::Html
                                                ? TranscriptWriter::Format::Html
                                                : TranscriptWriter::Format::Text;
    QString said;
    const bool saved = writeFile(path, format, m_dialog->selectionOnly(), &said);
    emit message(said);
    return saved;
}

bool HistorySaver::mayReplace(const QString &path)
{
    QMessageBox box(QMessageBox::Question, tr("Verlauf speichern"),
                    tr("Die Datei „%1“ gibt es schon. Ersetzen?").arg(QDir::toNativeSeparators(path)),
                    QMessageBox::NoButton, m_window);
    box.setObjectName(QStringLiteral("replaceQuestion"));
    QPushButton *replace = box.addButton(tr("&Ersetzen"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(tr("Abbrechen"), QMessageBox::RejectRole);
    // Return keeps the file: replacing takes "Ersetzen" (Alt+E).
    box.setDefaultButton(keep);
    // Escape or closing the box counts as keeping the file.
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

bool HistorySaver::writeFile(const QString &path, TranscriptWriter::Format format, bool selectionOnly,
                             QString *message)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString &why) {
        if (message)
            *message = tr("\n<Kelvor> Verlauf nicht gespeichert: %1").arg(why);
        return false;
    };
    // This has to come before the file is opened: QSaveFile follows a link and would replace its
    // target.
    if (QFileInfo(path).isSymLink())
        return fail(tr("„%1“ ist ein symbolischer Link.").arg(shown));

    const ScrollbackStore &store = *m_console->scrollback();
    // The range starts as everything the store still holds; selection() overwrites both ends only
    // when selectionOnly is set.
    ScrollbackText::Place from{store.firstLine(), 0};
    ScrollbackText::Place to = ScrollbackText::end(store);
    if (selectionOnly && !selection(&from, &to))
        return fail(tr("nichts ausgewählt."));

    const QFileInfo target(path);
    if (target.isDir())
        return fail(tr("„%1“ ist ein Ordner.").arg(shown));
    if (!target.absoluteDir().exists())
        return fail(tr("„%1“: Ordner nicht vorhanden.").arg(shown));

    QSaveFile file(path);
    // Cleared so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(tr("„%1“: %2.").arg(shown, WriteFailure::reason(errno, QStringLiteral("Schreibfehler"))));
    // Set before the first byte is written, so the text is not put into a file with wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // HTML gets true without m_times being asked; plain text follows the setting at this moment.
    const TranscriptWriter writer(format, format == TranscriptWriter::Format::Html || m_times(), m_look());
    errno = 0;
    // After a failed write commit() is not reached, and QSaveFile drops its temporary file,
    // leaving an existing file as it was.
    if (!writer.write(&file, store, from, to) || !file.commit())
        return fail(tr("„%1“: %2.").arg(shown, WriteFailure::reason(errno, QStringLiteral("Schreibfehler"))));
    if (message)
        *message = tr("\n<Kelvor> Verlauf gespeichert: %1").arg(shown);
    return true;
}
