#pragma once

// The page "Aliase" of the rules dialog: the player's aliases listed, added, edited, switched
// off and deleted, each change saved at once (AutomationStore).

#include "automation/PatternAction.h"
#include "dialogs/EntryListPageOf.h"

#include <QVector>

#include <memory>

namespace Ui
{
class AliasPage;
}

// Aliases left without a pattern are dropped when the dialog closes.
class AliasPage : public EntryListPageOf<PatternAction>
{
    Q_OBJECT

public:
    explicit AliasPage(QWidget *parent = nullptr);
    ~AliasPage() override;

    const QVector<PatternAction> &aliases() const { return m_list; }

private:
    void loadEntries(AutomationStore &store) override;
    bool saveEntries(AutomationStore &store) const override;
    QString heading(const PatternAction &alias) const override;
    void present(const PatternAction &alias, bool chosen) override;
    void take(PatternAction &alias) const override;
    bool unused(const PatternAction &alias) const override { return alias.pattern.isEmpty(); }

    std::unique_ptr<Ui::AliasPage> ui;
};
