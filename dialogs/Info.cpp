/*
 * Shows the logo, title and version text, and takes its colours from the stored theme. The
 * constructor fills in everything that stays the same; each showEvent() goes through SetMode(),
 * which passes SetColors() to the theme code. config is opened once and kept until the destructor,
 * as SetMode() needs it at every showing.
 */
#include "dialogs/Info.h"

#include "resources/Logo.h"
#include "ui_Info.h"

#include "BuildInfo.h"
#include "config/Config.h"
#include "dialogs/DialogKeys.h"
#include "theme/Themes.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>

namespace
{

// The text holds an umlaut, so it is read as UTF-8. The first arg() call fills %1 with the
// version, the second fills %2 with the description.
const char CreditsTemplate[] = "Ein Client für die Welt Skarvenn\n"
                               "Entwickelt vom Kelvor-Team\n"
                               "Version: %1 %2";

} // namespace

Info::Info(QWidget *parent) : QDialog(parent), ui(new Ui::Info), config(nullptr)
{
    ui->setupUi(this);
    // The logo is decoded once for every window that shows it.
    setWindowIcon(Logo::icon());
    ui->lblLogo->setPixmap(Logo::pixmap());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    config = Config::open();

    ui->lblTitle->setFont(QFont(QStringLiteral("Carolingia"), 26, 1, false));
    ui->lblC->setFont(QFont(QStringLiteral("Carolingia"), 16, 1, false));
    ui->lblC->setText(QString::fromUtf8(CreditsTemplate)
                          .arg(QString::fromUtf8(BuildInfo::Version))
                          .arg(QString::fromUtf8(BuildInfo::Description)));

    connect(ui->btnClose, &QPushButton::clicked, this, &Info::btnClose);
    // No theme here: it is taken every time the dialog is shown.
}

Info::~Info()
{
    delete config;
    // This frees only the form object; the widgets are children of the dialog and go with it.
    delete ui;
}

void Info::btnClose()
{
    close();
}

void Info::keyPressEvent(QKeyEvent *event)
{
    DialogKeys::keyPress(this, event);
}

void Info::showEvent(QShowEvent *)
{
    SetMode();
}

void Info::SetMode()
{
    Theme::applyStored(config, this, &Info::SetColors);
}

void Info::SetColors(QString foreground, QString background)
{
    const Theme::Colors c{foreground, background};
    setStyleSheet(Theme::sheet(Theme::Sheet::Window, c));
    // The button's own sheet takes precedence over the window's.
    ui->btnClose->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
}
