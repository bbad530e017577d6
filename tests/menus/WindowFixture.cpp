/*
 * Lets a test inspect and end a blocking exec() by queueing the work before the dialog opens.
 */
#include "tests/menus/WindowFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

namespace WindowFixture
{

void closeModalSoon(std::function<void(QWidget *modal)> inspect)
{
    // The callback is captured by copy, since the timer fires after this function returns.
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        // The pointer may be null here, so callbacks must check it.
        inspect(modal);
        if (modal) {
            modal->close();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w) && w->isVisible())
                w->close();
        }
    });
}

} // namespace WindowFixture
