#pragma once

// The page "Timer" of the rules dialog: commands every N seconds, or once N seconds after
// connecting, listed, added, edited, switched off and deleted, each change saved at once.

#include "automation/TimerAction.h"

#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui
{
class TimerPage;
}
class AutomationStore;
class QSettings;

class TimerPage : public QWidget
{
    Q_OBJECT

public:
    explicit TimerPage(QWidget *parent = nullptr);
    ~TimerPage() override;

    void setSettings(QSettings *extras);
    void load();
    const QVector<TimerAction> &timers() const { return m_list; }
    // Timers left without commands are dropped (the dialog closes).
    void dropEmpty();

signals:
    void saved(bool ok);

private:
    void fill(int row);
    void refresh(int row);
    void edited();
    void itemChanged();
    void add();
    void remove();
    void save();

    std::unique_ptr<Ui::TimerPage> ui;
    std::unique_ptr<AutomationStore> m_store;
    QVector<TimerAction> m_list;
    bool m_filling = false;
};
