#pragma once

// The page "Timer" of the rules dialog: commands every N seconds, or once N seconds after
// connecting, listed, added, edited, switched off and deleted, each change saved at once.

#include "automation/TimerAction.h"
#include "dialogs/EntryListPageOf.h"

#include <QVector>

#include <memory>

namespace Ui
{
class TimerPage;
}

// Timers left without commands are dropped when the dialog closes.
class TimerPage : public EntryListPageOf<TimerAction>
{
    Q_OBJECT

public:
    explicit TimerPage(QWidget *parent = nullptr);
    ~TimerPage() override;

    const QVector<TimerAction> &timers() const { return m_list; }

private:
    void loadEntries(AutomationStore &store) override;
    bool saveEntries(AutomationStore &store) const override;
    QString heading(const TimerAction &timer) const override;
    void present(const TimerAction &timer, bool chosen) override;
    void take(TimerAction &timer) const override;
    bool unused(const TimerAction &timer) const override { return timer.commands.isEmpty(); }

    std::unique_ptr<Ui::TimerPage> ui;
};
