// The incoming-text pipeline on the window's side: every chunk from the server goes to the
// game session, which decodes, logs and answers it; what the session hands on is shown here.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "console/QTextConsole.h"

#include <QTextCursor>

void Kelvor::addText(const char *msg, int count)
{
    session->receive(msg, count);
}

void Kelvor::showGameText(const QString &text, const ColourSpans &spans)
{
    ui->txtConsole->insertAnsiText(text, spans);
    ui->txtConsole->scrollToBottom();
}

void Kelvor::showStatusText(const QString &text)
{
    ui->txtConsole->insertStatusText(text);
    ui->txtConsole->scrollToBottom();
}

void Kelvor::showCommandSent(const QString &cmd, bool shown)
{
    if (shown)
        ui->txtConsole->appendOwnCommand(cmd);
    else
        ui->txtConsole->appendPlainText(QStringLiteral("\n"));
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
