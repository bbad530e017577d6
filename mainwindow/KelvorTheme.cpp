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
    // Readable colours are worked out for the theme's background.
    if (m_readable)
        applyReadableColours();
}

void Kelvor::SetColors(QString foreground, QString background)
{
    const Theme::Colors c{foreground, background};

    // The order matters: a later sheet on the same widget replaces an earlier one (the
    // address field first gets the selection sheet as a line edit, then its border only).
    setStyleSheet(Theme::sheet(Theme::Sheet::Window, c));
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setStyleSheet(Theme::sheet(Theme::Sheet::Selection, c));
    for (QMenuBar *bar : findChildren<QMenuBar *>())
        bar->setStyleSheet(Theme::sheet(Theme::Sheet::MenuBar, c));
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setStyleSheet(Theme::sheet(Theme::Sheet::CheckBox, c));
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setStyleSheet(Theme::sheet(Theme::Sheet::Selection, c));
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
    ui->txtConsole->setStyleSheet(Theme::sheet(Theme::Sheet::ThinBorder, c));
    ui->cbCmd->setStyleSheet(Theme::sheet(Theme::Sheet::CommandLine, c));
    ui->txtAddr->setStyleSheet(Theme::sheet(Theme::Sheet::ThinBorder, c));
    ui->sbPort->setStyleSheet(Theme::sheet(Theme::Sheet::PortBox, c));
    // The reading pane and the find bar beside the console.
    readingPane->setStyleSheet(Theme::sheet(Theme::Sheet::ReadingPane, c));
    findBar->setStyleSheet(Theme::sheet(Theme::Sheet::FindBar, c));
}
