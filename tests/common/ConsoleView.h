#pragma once

// What a test reads off the console or the reading pane as the player sees it: lines of the
// stream share paragraphs there, separated by U+2028, and the context menu is a popup.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

namespace consoleview
{

// The text of the shown line that holds a document position.
inline QString lineAt(const QTextDocument *doc, int position)
{
    const QTextBlock block = doc->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    QString text = block.text().mid(line.textStart(), line.textLength());
    if (text.endsWith(QChar(QChar::LineSeparator)))
        text.chop(1);
    return text;
}

// What a view's context menu offers. Opens it on the viewport, notes its entries and
// whether "Kopieren" is enabled, triggers the entry named `trigger` (if any) and closes it.
struct ContextMenu {
    QStringList texts;
    bool copyEnabled = false;

    void use(QWidget *viewport, const QString &trigger = QString())
    {
        QTimer::singleShot(0, [this, trigger] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            texts.clear();
            for (QAction *action : menu->actions()) {
                texts << action->text();
                if (action->text() == QLatin1String("Kopieren"))
                    copyEnabled = action->isEnabled();
                if (action->text() == trigger && action->isEnabled())
                    action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &event);
    }
};

} // namespace consoleview
