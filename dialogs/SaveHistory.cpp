/*
 * Prepares and reads a save form: prepare() fills it before a showing, the signals keep the file
 * name and the save button in step with what is entered, and the caller reads the getters
 * afterwards. Folder and time stay in m_folder and m_now, so that the proposed name can be rebuilt
 * when the format changes.
 */
#include "dialogs/SaveHistory.h"

#include "ui_SaveHistory.h"

#include "config/Config.h"
#include "theme/Themes.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

SaveHistory::SaveHistory(QWidget *parent) : QDialog(parent), ui(new Ui::SaveHistory), config(Config::open())
{
    ui->setupUi(this);
    connect(ui->btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // One of the two buttons is enough: toggled fires on unchecking as well as on checking.
    connect(ui->rbText, &QRadioButton::toggled, this, &SaveHistory::formatChanged);
    connect(ui->leFile, &QLineEdit::textChanged, this,
            [this](const QString &text) { ui->btnSave->setEnabled(!text.trimmed().isEmpty()); });
}

SaveHistory::~SaveHistory()
{
    delete config;
    delete ui;
}

QString SaveHistory::proposedName(const QDateTime &now, Format format)
{
    // Hyphens stand in the time because Windows allows no colon in a file name: 5 March 2024,
    // 21:07:09 as Html gives "Verlauf_2024-03-05_21-07-09.html".
    return QStringLiteral("Verlauf_") + now.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) +
           (format == Format::Html ? QStringLiteral(".html") : QStringLiteral(".txt"));
}

void SaveHistory::prepare(bool hasSelection, const QString &folder, const QDateTime &now)
{
    m_folder = folder;
    m_now = now;
    ui->rbSelection->setEnabled(hasSelection);
    (hasSelection ? ui->rbSelection : ui->rbAll)->setChecked(true);
    // The format is not reset here, so the extension follows the choice left from the last
    // showing.
    ui->leFile->setText(QDir(folder).filePath(proposedName(now, format())));
    ui->leFile->setFocus();
}

bool SaveHistory::selectionOnly() const
{
    return ui->rbSelection->isEnabled() && ui->rbSelection->isChecked();
}

SaveHistory::Format SaveHistory::format() const
{
    return ui->rbHtml->isChecked() ? Format::Html : Format::Text;
}

QString SaveHistory::filePath() const
{
    return ui->leFile->text().trimmed();
}

void SaveHistory::formatChanged()
{
    // A name of the player's own stays as it is.
    const Format other = format() == Format::Html ? Format::Text : Format::Html;
    // format() is already the new choice, so a text equal to the name in the other format is still
    // the untouched proposal.
    if (ui->leFile->text() == QDir(m_folder).filePath(proposedName(m_now, other)))
        ui->leFile->setText(QDir(m_folder).filePath(proposedName(m_now, format())));
}

void SaveHistory::showEvent(QShowEvent *)
{
    SetMode();
}

void SaveHistory::SetMode()
{
    Theme::applyStored(config, this, &SaveHistory::SetColors);
}

void SaveHistory::SetColors(QString foreground, QString background)
{
    const Theme::Colors c{foreground, background};
    setStyleSheet(Theme::sheet(Theme::Sheet::Window, c));
    // A widget's own sheet wins over the one inherited from the dialog.
    ui->leFile->setStyleSheet(Theme::sheet(Theme::Sheet::DialogField, c));
    ui->btnSave->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
    ui->btnCancel->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
}
