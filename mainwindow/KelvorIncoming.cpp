// The incoming-text pipeline on the window's side: every chunk from the server goes to the
// game session, which decodes, logs and answers it and writes what is to be shown into its
// scrollback; the console is a view of that scrollback.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "config/Config.h"
#include "config/Extras.h"
#include "console/QTextConsole.h"
#include "scrollback/ScrollbackStore.h"

#include <QSettings>
#include <QTextCursor>

#include <memory>

void Kelvor::setUpScrollback()
{
    // How many lines the scrollback keeps is the player's (Kelvor.extras.kv, [Anzeige] zeilen);
    // a missing or unusable value keeps the default, a small one the store's least.
    std::unique_ptr<QSettings> extras(Extras::open());
    const int lines = Config::number(extras.get(), Extras::key(Extras::GroupView, Extras::ScrollbackLines));
    session->store()->setMaxLines(lines > 0 ? lines : ScrollbackStore::DefaultMaxLines);
    ui->txtConsole->setWriter(session->writer());
}

void Kelvor::addText(const char *msg, int count)
{
    session->receive(msg, count);
}

void Kelvor::showGameText()
{
    ui->txtConsole->scrollToBottom();
}

void Kelvor::showStatusText()
{
    ui->txtConsole->scrollToBottom();
}

void Kelvor::moveCursorToEnd()
{
    // The help texts and the version line end with the view at the end of the document and
    // no selection left (a selection the player made while game text streamed in is kept
    // until then).
    QTextCursor cursor = ui->txtConsole->textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    ui->txtConsole->setTextCursor(cursor);
}

void Kelvor::logChanged(int val)
{
    if (val == Qt::Checked)
        session->setLogging(true);
    else if (val == Qt::Unchecked)
        session->setLogging(false);
}
