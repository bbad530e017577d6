#include "dialogs/AliasPage.h"
#include "ui_AliasPage.h"

#include "automation/AutomationStore.h"

#include <QListWidget>

AliasPage::AliasPage(QWidget *parent) : QWidget(parent), ui(new Ui::AliasPage)
{
    ui->setupUi(this);
    connect(ui->btnAddAlias, &QPushButton::clicked, this, &AliasPage::add);
    connect(ui->btnDeleteAlias, &QPushButton::clicked, this, &AliasPage::remove);
    connect(ui->lstAliases, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            fill(row);
    });
    connect(ui->lstAliases, &QListWidget::itemChanged, this, &AliasPage::itemChanged);
    for (QLineEdit *edit : {ui->leAliasPattern, ui->leAliasCommands})
        connect(edit, &QLineEdit::textChanged, this, &AliasPage::edited);
    for (QCheckBox *box : {ui->cbAliasRegex, ui->cbAliasCase, ui->cbAliasEnabled})
        connect(box, &QCheckBox::toggled, this, &AliasPage::edited);
}

AliasPage::~AliasPage() = default;

void AliasPage::setSettings(QSettings *extras)
{
    m_store = std::make_unique<AutomationStore>(extras);
    load();
}

void AliasPage::load()
{
    if (!m_store)
        return;
    m_filling = true;
    m_list = m_store->loadAliases();
    ui->lstAliases->clear();
    for (int i = 0; i < m_list.size(); ++i) {
        ui->lstAliases->addItem(QString());
        refresh(i);
    }
    m_filling = false;
    ui->lstAliases->setCurrentRow(m_list.isEmpty() ? -1 : 0);
    fill(ui->lstAliases->currentRow());
}

void AliasPage::refresh(int row)
{
    QListWidgetItem *item = ui->lstAliases->item(row);
    if (!item)
        return;
    const bool was = m_filling;
    m_filling = true;
    const PatternAction &a = m_list.at(row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(a.enabled ? Qt::Checked : Qt::Unchecked);
    QString text = a.pattern.isEmpty() ? QStringLiteral("(ohne Muster)") : a.pattern;
    if (a.regex)
        text += QStringLiteral("  [Ausdruck]");
    text += QStringLiteral("  → ") + (a.commands.isEmpty() ? QStringLiteral("(nichts)") : a.commands);
    if (!a.problem().isEmpty())
        text += QStringLiteral("  (ungültig)");
    item->setText(text);
    m_filling = was;
}

void AliasPage::fill(int row)
{
    const bool has = row >= 0 && row < m_list.size();
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->leAliasPattern, ui->cbAliasRegex, ui->cbAliasCase,
                                          ui->cbAliasEnabled, ui->leAliasCommands, ui->btnDeleteAlias})
        w->setEnabled(has);
    m_filling = true;
    const PatternAction a = has ? m_list.at(row) : PatternAction();
    ui->leAliasPattern->setText(a.pattern);
    ui->cbAliasRegex->setChecked(a.regex);
    ui->cbAliasCase->setChecked(a.caseSensitive);
    ui->cbAliasEnabled->setChecked(has && a.enabled);
    ui->leAliasCommands->setText(a.commands);
    m_filling = false;
    ui->lblAliasProblem->setText(has ? a.problem() : QString());
}

void AliasPage::edited()
{
    const int row = ui->lstAliases->currentRow();
    if (m_filling || row < 0 || row >= m_list.size())
        return;
    PatternAction &a = m_list[row];
    a.pattern = ui->leAliasPattern->text();
    a.regex = ui->cbAliasRegex->isChecked();
    a.caseSensitive = ui->cbAliasCase->isChecked();
    a.enabled = ui->cbAliasEnabled->isChecked();
    a.commands = ui->leAliasCommands->text();
    save();
    refresh(row);
    ui->lblAliasProblem->setText(a.problem());
}

void AliasPage::itemChanged()
{
    // The box in the list switches an alias on and off, like "Aktiv".
    if (m_filling)
        return;
    for (int i = 0; i < m_list.size(); ++i) {
        const bool on = ui->lstAliases->item(i)->checkState() == Qt::Checked;
        if (m_list.at(i).enabled != on) {
            m_list[i].enabled = on;
            save();
            if (i == ui->lstAliases->currentRow())
                fill(i);
        }
    }
}

void AliasPage::add()
{
    m_list.append(PatternAction());
    m_filling = true;
    ui->lstAliases->addItem(QString());
    m_filling = false;
    refresh(m_list.size() - 1);
    ui->lstAliases->setCurrentRow(m_list.size() - 1);
    save();
    ui->leAliasPattern->setFocus(Qt::OtherFocusReason);
}

void AliasPage::remove()
{
    const int row = ui->lstAliases->currentRow();
    if (row < 0 || row >= m_list.size())
        return;
    m_list.removeAt(row);
    m_filling = true;
    delete ui->lstAliases->takeItem(row);
    m_filling = false;
    save();
    const int next = std::min(row, int(m_list.size()) - 1);
    ui->lstAliases->setCurrentRow(next);
    fill(next);
    if (next < 0)
        ui->btnAddAlias->setFocus(Qt::OtherFocusReason);
}

void AliasPage::dropEmpty()
{
    bool dropped = false;
    for (int i = m_list.size() - 1; i >= 0; --i) {
        if (m_list.at(i).pattern.isEmpty()) {
            m_list.removeAt(i);
            dropped = true;
        }
    }
    if (dropped)
        save();
}

void AliasPage::save()
{
    if (m_store)
        emit saved(m_store->saveAliases(m_list));
}
