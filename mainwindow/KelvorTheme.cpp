// The main window's share of the colour themes: every look is a set of style sheets filled
// from one foreground/background pair.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "theme/Themes.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

void Kelvor::SetMode()
{
    Theme::applyStored(config, this, &Kelvor::SetColors);
}

void Kelvor::SetColors(QString foreground, QString background)
{
    const Theme::Colors c{foreground, background};

    // The order matters: a later sheet on the same widget replaces an earlier one (the
    // address field first gets the selection sheet as a line edit, then its border only).
    setStyleSheet(Theme::windowSheet(c));
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setStyleSheet(Theme::selectionSheet(c));
    for (QMenuBar *bar : findChildren<QMenuBar *>())
        bar->setStyleSheet(Theme::menuBarSheet(c));
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setStyleSheet(Theme::checkBoxSheet(c));
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setStyleSheet(Theme::selectionSheet(c));
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setStyleSheet(Theme::buttonSheet(c));
    ui->txtConsole->setStyleSheet(Theme::thinBorderSheet(c));
    ui->cbCmd->setStyleSheet(Theme::commandLineSheet(c));
    ui->txtAddr->setStyleSheet(Theme::thinBorderSheet(c));
    ui->sbPort->setStyleSheet(Theme::portBoxSheet(c));
    // The reading pane and the find bar beside the console.
    readingPane->setStyleSheet(Theme::readingPaneSheet(c));
    findBar->setStyleSheet(Theme::findBarSheet(c));
}
