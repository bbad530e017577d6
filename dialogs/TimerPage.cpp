/*
 * Ties the timer form to the generic list page: the overrides load and save m_list, word a timer's
 * list entry, and carry one timer between the fields and its record.
 */
#include "dialogs/TimerPage.h"
#include "ui_TimerPage.h"

#include "automation/AutomationStore.h"

#include <QLocale>

TimerPage::TimerPage(QWidget *parent) : EntryListPageOf(parent), ui(new Ui::TimerPage)
{
    ui->setupUi(this);
    // Added, a timer wants its commands first: the period has a sound default.
    setWidgets({ui->lstTimers,
                ui->btnAddTimer,
                ui->btnDeleteTimer,
                {ui->sbSeconds, ui->cbRepeat, ui->cbTimerEnabled, ui->leTimerCommands, ui->btnDeleteTimer},
                ui->lblTimerProblem,
                ui->leTimerCommands});
    connect(ui->leTimerCommands, &QLineEdit::textChanged, this, &TimerPage::edited);
    connect(ui->sbSeconds, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &TimerPage::edited);
    for (QCheckBox *box : {ui->cbRepeat, ui->cbTimerEnabled})
        connect(box, &QCheckBox::toggled, this, &TimerPage::edited);
}

// Defaulted here, where ui_TimerPage.h makes Ui::TimerPage complete; the unique_ptr cannot delete
// the type the header only forward-declares.
TimerPage::~TimerPage() = default;

void TimerPage::loadEntries(AutomationStore &store)
{
    m_list = store.loadTimers();
}

bool TimerPage::saveEntries(AutomationStore &store) const
{
    return store.saveTimers(m_list);
}

QString TimerPage::heading(const TimerAction &timer) const
{
    // At most six significant digits, without trailing zeros and with a German comma: 2.5 repeated
    // reads "alle 2,5 s", 90 once "einmal nach 90 s".
    return (timer.repeat ? QStringLiteral("alle %1 s") : QStringLiteral("einmal nach %1 s"))
        .arg(QLocale(QLocale::German).toString(timer.seconds, 'g', 6));
}

void TimerPage::present(const TimerAction &timer, bool chosen)
{
    ui->sbSeconds->setValue(timer.seconds);
    ui->cbRepeat->setChecked(timer.repeat);
    // With no timer chosen the box stays off, even if the passed timer is enabled.
    ui->cbTimerEnabled->setChecked(chosen && timer.enabled);
    ui->leTimerCommands->setText(timer.commands);
}

void TimerPage::take(TimerAction &timer) const
{
    // Counterpart of present(). The spin box rounds to its decimals and clamps to its range, so
    // the seconds taken can differ from those put in.
    timer.seconds = ui->sbSeconds->value();
    timer.repeat = ui->cbRepeat->isChecked();
    timer.enabled = ui->cbTimerEnabled->isChecked();
    timer.commands = ui->leTimerCommands->text();
}
