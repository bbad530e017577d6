#pragma once

// The page "Aliase" of the rules dialog: the player's aliases listed, added, edited, switched
// off and deleted, each change saved at once (AutomationStore).

#include "automation/PatternAction.h"

#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui
{
class AliasPage;
}
class AutomationStore;
class QSettings;

class AliasPage : public QWidget
{
    Q_OBJECT

public:
    explicit AliasPage(QWidget *parent = nullptr);
    ~AliasPage() override;

    // The file the aliases live in (the dialog's); read at once.
    void setSettings(QSettings *extras);
    // Reads the aliases afresh (each opening of the dialog).
    void load();
    const QVector<PatternAction> &aliases() const { return m_list; }
    // Aliases left without a pattern are dropped (the dialog closes).
    void dropEmpty();

signals:
    // The aliases could not be saved (false) or could again (true).
    void saved(bool ok);

private:
    void fill(int row);
    void refresh(int row);
    void edited();
    void itemChanged();
    void add();
    void remove();
    void save();

    std::unique_ptr<Ui::AliasPage> ui;
    std::unique_ptr<AutomationStore> m_store;
    QVector<PatternAction> m_list;
    bool m_filling = false;
};
