/*
 * Ties the alias form to the shared list page. The constructor hands the form's widgets to the
 * base and connects the fields to edited(). A change in a field then runs through the base to
 * take() and on to saveEntries(), while choosing a row runs the other way, into present().
 */
#include "dialogs/AliasPage.h"
#include "ui_AliasPage.h"

#include "automation/AutomationStore.h"

AliasPage::AliasPage(QWidget *parent) : EntryListPageOf(parent), ui(new Ui::AliasPage)
{
    ui->setupUi(this);
    setWidgets({ui->lstAliases,
                ui->btnAddAlias,
                ui->btnDeleteAlias,
                {ui->leAliasPattern, ui->cbAliasRegex, ui->cbAliasCase, ui->cbAliasEnabled,
                 ui->leAliasCommands, ui->btnDeleteAlias},
                ui->lblAliasProblem,
                ui->leAliasPattern});
    for (QLineEdit *edit : {ui->leAliasPattern, ui->leAliasCommands})
        connect(edit, &QLineEdit::textChanged, this, &AliasPage::edited);
    for (QCheckBox *box : {ui->cbAliasRegex, ui->cbAliasCase, ui->cbAliasEnabled})
        connect(box, &QCheckBox::toggled, this, &AliasPage::edited);
}

AliasPage::~AliasPage() = default;

void AliasPage::loadEntries(AutomationStore &store)
{
    m_list = store.loadAliases();
}

bool AliasPage::saveEntries(AutomationStore &store) const
{
    return store.saveAliases(m_list);
}

QString AliasPage::heading(const PatternAction &alias) const
{
    QString text = alias.pattern.isEmpty() ? QStringLiteral("(ohne Muster)") : alias.pattern;
    if (alias.regex)
        text += QStringLiteral("  [Ausdruck]");
    return text;
}

void AliasPage::present(const PatternAction &alias, bool chosen)
{
    // setText() and setChecked() fire the signals connected to edited(); it returns at once
    // because the base has m_filling set around this call.
    ui->leAliasPattern->setText(alias.pattern);
    ui->cbAliasRegex->setChecked(alias.regex);
    ui->cbAliasCase->setChecked(alias.caseSensitive);
    // With no entry chosen the base passes a default entry, so `chosen` keeps the box unticked
    // whatever that entry says.
    ui->cbAliasEnabled->setChecked(chosen && alias.enabled);
    ui->leAliasCommands->setText(alias.commands);
}

void AliasPage::take(PatternAction &alias) const
{
    alias.pattern = ui->leAliasPattern->text();
    alias.regex = ui->cbAliasRegex->isChecked();
    alias.caseSensitive = ui->cbAliasCase->isChecked();
    alias.enabled = ui->cbAliasEnabled->isChecked();
    alias.commands = ui->leAliasCommands->text();
}
