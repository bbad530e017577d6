#pragma once

#include <functional>

class QContextMenuEvent;
class QTextEdit;

// The context menu of the console and of the reading pane, in German like every text the
// player reads: "Kopieren" (only with a selection) and "Alles auswählen". Copying goes through
// the view's own copy(), so each view decides what lands on the clipboard; selecting all is
// the view's selectAll() unless the view gives a function of its own.
class TextViewMenu
{
public:
    static void exec(QTextEdit *view, QContextMenuEvent *event, const std::function<void()> &selectAll = {});
};
