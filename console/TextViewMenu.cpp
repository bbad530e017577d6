/*
 * Builds a fresh menu for one context-menu event, runs it modally and accepts the event.
 */
#include "console/TextViewMenu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>

void TextViewMenu::exec(QTextEdit *view, QContextMenuEvent *event, const std::function<void()> &selectAll)
{
    QMenu menu(view);
    QAction *copy = menu.addAction(QStringLiteral("Kopieren"), view, &QTextEdit::copy);
    copy->setEnabled(view->textCursor().hasSelection());
    if (selectAll)
        menu.addAction(QStringLiteral("Alles auswählen"), view, selectAll);
    else
        menu.addAction(QStringLiteral("Alles auswählen"), view, &QTextEdit::selectAll);
    // exec() returns only once the menu has closed, so a menu on the stack suffices.
    menu.exec(event->globalPos());
    event->accept();
}
