#include "dialogs/TimerPage.h"
#include "ui_TimerPage.h"

#include "automation/AutomationStore.h"

#include <QListWidget>

TimerPage::TimerPage(QWidget *parent) : QWidget(parent), ui(new Ui::TimerPage)
{
    ui->setupUi(this);
    connect(ui->btnAddTimer, &QPushButton::clicked, this, &TimerPage::add);
    connect(ui->btnDeleteTimer, &QPushButton::clicked, this, &TimerPage::remove);
    connect(ui->lstTimers, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            fill(row);
    });
    connect(ui->lstTimers, &QListWidget::itemChanged, this, &TimerPage::itemChanged);
    connect(ui->leTimerCommands, &QLineEdit::textChanged, this, &TimerPage::edited);
    connect(ui->sbSeconds, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &TimerPage::edited);
    for (QCheckBox *box : {ui->cbRepeat, ui->cbTimerEnabled})
        connect(box, &QCheckBox::toggled, this, &TimerPage::edited);
}

TimerPage::~TimerPage() = default;

void TimerPage::setSettings(QSettings *extras)
{
    m_store = std::make_unique<AutomationStore>(extras);
    load();
}

void TimerPage::load()
{
    if (!m_store)
        return;
    m_filling = true;
    m_list = m_store->loadTimers();
    ui->lstTimers->clear();
    for (int i = 0; i < m_list.size(); ++i) {
        ui->lstTimers->addItem(QString());
        refresh(i);
    }
    m_filling = false;
    ui->lstTimers->setCurrentRow(m_list.isEmpty() ? -1 : 0);
    fill(ui->lstTimers->currentRow());
}

void TimerPage::refresh(int row)
{
    QListWidgetItem *item = ui->lstTimers->item(row);
    if (!item)
        return;
    const bool was = m_filling;
    m_filling = true;
    const TimerAction &t = m_list.at(row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(t.enabled ? Qt::Checked : Qt::Unchecked);
    QString text = (t.repeat ? QStringLiteral("alle %1 s") : QStringLiteral("einmal nach %1 s"))
                       .arg(QLocale(QLocale::German).toString(t.seconds, 'g', 6));
    text += QStringLiteral("  → ") + (t.commands.isEmpty() ? QStringLiteral("(nichts)") : t.commands);
    if (!t.problem().isEmpty())
        text += QStringLiteral("  (ungültig)");
    item->setText(text);
    m_filling = was;
}

void TimerPage::fill(int row)
{
    const bool has = row >= 0 && row < m_list.size();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->sbSeconds, ui->cbRepeat, ui->cbTimerEnabled,
                                                       ui->leTimerCommands, ui->btnDeleteTimer})
        w->setEnabled(has);
    m_filling = true;
    const TimerAction t = has ? m_list.at(row) : TimerAction();
    ui->sbSeconds->setValue(t.seconds);
    ui->cbRepeat->setChecked(t.repeat);
    ui->cbTimerEnabled->setChecked(has && t.enabled);
    ui->leTimerCommands->setText(t.commands);
    m_filling = false;
    ui->lblTimerProblem->setText(has ? t.problem() : QString());
}

void TimerPage::edited()
{
    const int row = ui->lstTimers->currentRow();
    if (m_filling || row < 0 || row >= m_list.size())
        return;
    TimerAction &t = m_list[row];
    t.seconds = ui->sbSeconds->value();
    t.repeat = ui->cbRepeat->isChecked();
    t.enabled = ui->cbTimerEnabled->isChecked();
    t.commands = ui->leTimerCommands->text();
    save();
    refresh(row);
    ui->lblTimerProblem->setText(t.problem());
}

void TimerPage::itemChanged()
{
    if (m_filling)
        return;
    for (int i = 0; i < m_list.size(); ++i) {
        const bool on = ui->lstTimers->item(i)->checkState() == Qt::Checked;
        if (m_list.at(i).enabled != on) {
            m_list[i].enabled = on;
            save();
            if (i == ui->lstTimers->currentRow())
                fill(i);
        }
    }
}

void TimerPage::add()
{
    m_list.append(TimerAction());
    m_filling = true;
    ui->lstTimers->addItem(QString());
    m_filling = false;
    refresh(m_list.size() - 1);
    ui->lstTimers->setCurrentRow(m_list.size() - 1);
    save();
    ui->leTimerCommands->setFocus(Qt::OtherFocusReason);
}

void TimerPage::remove()
{
    const int row = ui->lstTimers->currentRow();
    if (row < 0 || row >= m_list.size())
        return;
    m_list.removeAt(row);
    m_filling = true;
    delete ui->lstTimers->takeItem(row);
    m_filling = false;
    save();
    const int next = std::min(row, int(m_list.size()) - 1);
    ui->lstTimers->setCurrentRow(next);
    fill(next);
    if (next < 0)
        ui->btnAddTimer->setFocus(Qt::OtherFocusReason);
}

void TimerPage::dropEmpty()
{
    bool dropped = false;
    for (int i = m_list.size() - 1; i >= 0; --i) {
        if (m_list.at(i).commands.isEmpty()) {
            m_list.removeAt(i);
            dropped = true;
        }
    }
    if (dropped)
        save();
}

void TimerPage::save()
{
    if (m_store)
        emit saved(m_store->saveTimers(m_list));
}
