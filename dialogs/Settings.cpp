#include "dialogs/Settings.h"

#include "resources/Logo.h"
#include "ui_Settings.h"

#include "config/Config.h"
#include "crypto/Crypto.h"
#include "dialogs/DialogKeys.h"
#include "theme/Themes.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>

#include <array>

namespace
{

// The decorative face every label of the dialog is drawn in; registered at start-up.
QFont labelFont()
{
    // Point size 15, weight 1 on Qt 5's 0-99 scale, not italic. Where the family is not
    // registered, Qt silently picks a substitute face.
    return QFont(QStringLiteral("Carolingia"), 15, 1, false);
}

} // namespace

Settings::Settings(QWidget *parent) : QDialog(parent), ui(new Ui::Settings), config(nullptr), crypto(nullptr)
{
    ui->setupUi(this);
    setWindowIcon(Logo::icon());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    config = Config::open();
    crypto = new Crypto::Crypto;
    // The names must be in the list before LoadSettings selects one by index. The setting holds
    // the position, not the name, so reordering the names would make a stored number select a
    // different entry.
    ui->cmbTheme->addItems(Theme::names());

    // Fields are filled before any signal is connected, so loading never writes to the file.
    LoadSettings();
    // Called directly because the theme signal is not connected yet: the index set while loading
    // does not reach ThemeChanged.
    SetMode();
    Connects();

    // Listed by hand: five general labels and ten button labels. A label added to the form keeps
    // the default face until it is added here and the array size raised.
    const std::array<QLabel *, 15> labels = {
        ui->lblTheme, ui->lblUser, ui->lblPW, ui->lblBtnText, ui->lblCMD, ui->lblB1, ui->lblB2,  ui->lblB3,
        ui->lblB4,    ui->lblB5,   ui->lblB6, ui->lblB7,      ui->lblB8,  ui->lblB9, ui->lblB10,
    };
    for (QLabel *label : labels)
        label->setFont(labelFont());
}

// Neither object has a Qt parent set here, so both are freed by hand. Deleting ui frees only the
// struct of pointers; the widgets are children of the dialog and go with the base class
// afterwards.
Settings::~Settings()
{
    delete crypto;
    delete config; // writes whatever the settings layer has not yet synchronised
    delete ui;
}

void Settings::LoadSettings()
{
    // A number outside the four themes leaves the choice without a current item.
    ui->cmbTheme->setCurrentIndex(Config::number(config, Config::userKey(Config::Mode)));
    ui->leChar->setText(Config::text(config, Config::userKey(Config::Login)));
    const QString stored = Config::text(config, Config::userKey(Config::Pass));
    // A password stored under another key (the key was made anew) cannot be read: the field
    // stays empty rather than showing what the wrong key makes of it, and the stored value
    // stays until the player types a new one.
    bool readable = false;
    const QString password = stored.isEmpty() ? QString() : crypto->DecryptBase64(stored, &readable);
    if (readable)
        ui->lePW->setText(password);

    const std::array<QLineEdit *, 10> texts = {
        ui->leButtonText1, ui->leButtonText2, ui->leButtonText3, ui->leButtonText4, ui->leButtonText5,
        ui->leButtonText6, ui->leButtonText7, ui->leButtonText8, ui->leButtonText9, ui->leButtonText10,
    };
    const std::array<QLineEdit *, 10> commands = {
        ui->leCMD1, ui->leCMD2, ui->leCMD3, ui->leCMD4, ui->leCMD5,
        ui->leCMD6, ui->leCMD7, ui->leCMD8, ui->leCMD9, ui->leCMD10,
    };
    for (int n = 1; n <= 10; ++n) {
        texts[std::size_t(n - 1)]->setText(Config::text(config, Config::buttonText(n)));
        commands[std::size_t(n - 1)]->setText(Config::text(config, Config::buttonCmd(n)));
    }
}

void Settings::Connects()
{
    // The signal is overloaded in Qt 5, so the variant carrying the index has to be named
    // explicitly.
    connect(ui->cmbTheme, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Settings::ThemeChanged);
    connect(ui->btnClose, &QPushButton::clicked, this, &Settings::btnClose);
    // textChanged also fires when code sets the text, not only on typing, so any later setText on
    // a connected field is written to the configuration as well.
    connect(ui->leChar, &QLineEdit::textChanged, this, &Settings::UserChanged);
    connect(ui->lePW, &QLineEdit::textChanged, this, &Settings::PasswordChanged);

    using Slot = void (Settings::*)(QString);
    // All slots share one type, so the compiler accepts any pairing: a field paired with the wrong
    // slot would save its text under another button's key.
    const std::array<std::pair<QLineEdit *, Slot>, 20> fields = {{
        {ui->leButtonText1, &Settings::Button1TextChanged},   {ui->leCMD1, &Settings::Button1CMDChanged},
        {ui->leButtonText2, &Settings::Button2TextChanged},   {ui->leCMD2, &Settings::Button2CMDChanged},
        {ui->leButtonText3, &Settings::Button3TextChanged},   {ui->leCMD3, &Settings::Button3CMDChanged},
        {ui->leButtonText4, &Settings::Button4TextChanged},   {ui->leCMD4, &Settings::Button4CMDChanged},
        {ui->leButtonText5, &Settings::Button5TextChanged},   {ui->leCMD5, &Settings::Button5CMDChanged},
        {ui->leButtonText6, &Settings::Button6TextChanged},   {ui->leCMD6, &Settings::Button6CMDChanged},
        {ui->leButtonText7, &Settings::Button7TextChanged},   {ui->leCMD7, &Settings::Button7CMDChanged},
        {ui->leButtonText8, &Settings::Button8TextChanged},   {ui->leCMD8, &Settings::Button8CMDChanged},
        {ui->leButtonText9, &Settings::Button9TextChanged},   {ui->leCMD9, &Settings::Button9CMDChanged},
        {ui->leButtonText10, &Settings::Button10TextChanged}, {ui->leCMD10, &Settings::Button10CMDChanged},
    }};
    for (const auto &field : fields)
        connect(field.first, &QLineEdit::textChanged, this, field.second);
}

void Settings::btnClose()
{
    // Only hides the dialog; the main window keeps the instance for the next opening.
    close();
}

void Settings::UserChanged(QString txt)
{
    Config::setText(config, Config::userKey(Config::Login), txt);
}

// LoadSettings reverses this step with DecryptBase64, so the two must change together. An emptied
// field is encrypted like any other text.
void Settings::PasswordChanged(QString txt)
{
    // Never stored as typed: every change is encrypted anew by the dialog's vault.
    Config::setText(config, Config::userKey(Config::Pass), crypto->EncryptBase64(txt));
}

// This slot and the nineteen after it differ only in the button number and in the choice of text
// or command key. The number must match the one LoadSettings reads for the same field.
void Settings::Button1TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(1), txt);
}
void Settings::Button1CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(1), txt);
}
void Settings::Button2TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(2), txt);
}
void Settings::Button2CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(2), txt);
}
void Settings::Button3TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(3), txt);
}
void Settings::Button3CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(3), txt);
}
void Settings::Button4TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(4), txt);
}
void Settings::Button4CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(4), txt);
}
void Settings::Button5TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(5), txt);
}
void Settings::Button5CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(5), txt);
}
void Settings::Button6TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(6), txt);
}
void Settings::Button6CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(6), txt);
}
void Settings::Button7TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(7), txt);
}
void Settings::Button7CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(7), txt);
}
void Settings::Button8TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(8), txt);
}
void Settings::Button8CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(8), txt);
}
void Settings::Button9TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(9), txt);
}
void Settings::Button9CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(9), txt);
}
void Settings::Button10TextChanged(QString txt)
{
    Config::setText(config, Config::buttonText(10), txt);
}
void Settings::Button10CMDChanged(QString txt)
{
    Config::setText(config, Config::buttonCmd(10), txt);
}

void Settings::ThemeChanged(int idx)
{
    // Stored before SetMode runs, since SetMode works from the configuration and not from the
    // combo box; the other way round the dialog would show the previous theme.
    Config::setNumber(config, Config::userKey(Config::Mode), idx);
    // Only this dialog follows at once; the main window re-themes when the dialog closes.
    SetMode();
}

// QDialog's own handler, which closes on Escape and presses the default button on Enter, is not
// called from here; DialogKeys decides what a key does.
void Settings::keyPressEvent(QKeyEvent *event)
{
    DialogKeys::keyPress(this, event);
}

void Settings::showEvent(QShowEvent *)
{
    // The dialog lives for the whole run and is shown again and again. Each time it opens on
    // the character name, the start of its tab chain, wherever the focus was left: letters
    // typed into the theme choice would pick, and save, another theme.
    ui->leChar->setFocus(Qt::OtherFocusReason);
    // Applied again on each showing, so a theme stored while the dialog was hidden is picked up.
    SetMode();
}

void Settings::SetMode()
{
    Theme::applyStored(config, this, &Settings::SetColors);
}

void Settings::SetColors(QString foreground, QString background)
{
    const Theme::Colors c{foreground, background};
    setStyleSheet(Theme::sheet(Theme::Sheet::Window, c));
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setStyleSheet(Theme::sheet(Theme::Sheet::DialogField, c));
    ui->btnClose->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
    ui->cmbTheme->setStyleSheet(Theme::sheet(Theme::Sheet::ThickBorder, c));
}
