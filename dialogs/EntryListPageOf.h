#pragma once

// A page of the rules dialog for entries of one kind (PatternAction, TimerAction): the list of
// them, and all a page can do with an entry without knowing its fields.

#include "dialogs/EntryListPage.h"

#include <QVector>

// T has `enabled`, `commands` and problem(). A page adds how the entries are stored, the head
// of an entry's line in the list and how its fields show and take an entry.
template <class T> class EntryListPageOf : public EntryListPage
{
protected:
    explicit EntryListPageOf(QWidget *parent) : EntryListPage(parent) {}

    // The entry's own part of its line in the list; its commands follow.
    virtual QString heading(const T &entry) const = 0;
    // `chosen` is false while no entry is chosen (the fields then show a new entry's values).
    virtual void present(const T &entry, bool chosen) = 0;
    virtual void take(T &entry) const = 0;
    virtual bool unused(const T &entry) const = 0;

    QVector<T> m_list;

private:
    int entryCount() const final { return m_list.size(); }
    void appendEntry() final { m_list.append(T()); }
    void removeEntry(int row) final { m_list.removeAt(row); }
    bool entryEnabled(int row) const final { return m_list.at(row).enabled; }
    void setEntryEnabled(int row, bool on) final { m_list[row].enabled = on; }
    QString entryText(int row) const final
    {
        const T &entry = m_list.at(row);
        return heading(entry) + QStringLiteral("  → ") +
               (entry.commands.isEmpty() ? QStringLiteral("(nichts)") : entry.commands);
    }
    QString entryProblem(int row) const final { return m_list.at(row).problem(); }
    void presentEntry(int row) final
    {
        const bool chosen = row >= 0 && row < m_list.size();
        present(chosen ? m_list.at(row) : T(), chosen);
    }
    void takeEntry(int row) final { take(m_list[row]); }
    bool entryUnused(int row) const final { return unused(m_list.at(row)); }
};
