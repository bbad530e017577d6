#pragma once

// A page of the rules dialog that edits a list of the player's entries (aliases, timers): the
// list, with a box per entry to switch it on and off, the fields of the chosen entry, a button
// to add one and one to delete it, each change saved at once (AutomationStore).

#include <QList>
#include <QWidget>

#include <memory>

class AutomationStore;
class QLabel;
class QListWidget;
class QPushButton;
class QSettings;

// What the pages share: which entry is shown, the list kept in step with the entries, the
// saving. A page says what its entries are and how its fields show one (EntryListPageOf).
class EntryListPage : public QWidget
{
    Q_OBJECT

public:
    ~EntryListPage() override;

    // The file the entries live in (the dialog's); read at once.
    void setSettings(QSettings *extras);
    // Reads the entries afresh (each opening of the dialog).
    void load();
    // Entries the player left unfinished are dropped (the dialog closes).
    void dropEmpty();

signals:
    // The entries could not be saved (false) or could again (true).
    void saved(bool ok);

protected:
    explicit EntryListPage(QWidget *parent);

    // The page's widgets, from its form.
    struct Widgets {
        QListWidget *list = nullptr;
        QPushButton *add = nullptr;
        QPushButton *remove = nullptr;
        // Usable only while an entry is chosen (the delete button among them).
        QList<QWidget *> fields;
        // Why the chosen entry cannot be used.
        QLabel *problem = nullptr;
        // Where the player goes on typing after adding an entry.
        QWidget *first = nullptr;
    };
    // Once the form is set up: the buttons and the list are connected. The page connects its
    // fields to edited() itself.
    void setWidgets(const Widgets &widgets);
    // A field of the chosen entry changed: the entry takes it and is saved.
    void edited();

    virtual void loadEntries(AutomationStore &store) = 0;
    virtual bool saveEntries(AutomationStore &store) const = 0;
    virtual int entryCount() const = 0;
    virtual void appendEntry() = 0;
    virtual void removeEntry(int row) = 0;
    virtual bool entryEnabled(int row) const = 0;
    virtual void setEntryEnabled(int row, bool on) = 0;
    // The entry's line in the list, without the mark of a damaged one.
    virtual QString entryText(int row) const = 0;
    // Why the entry cannot be used; empty when it is sound.
    virtual QString entryProblem(int row) const = 0;
    // The fields show the entry at row, or are cleared for -1.
    virtual void presentEntry(int row) = 0;
    // The entry at row takes what the fields say.
    virtual void takeEntry(int row) = 0;
    // Whether the entry was left unfinished (dropped on closing).
    virtual bool entryUnused(int row) const = 0;

private:
    void fill(int row);
    void refresh(int row);
    void itemChanged();
    void add();
    void remove();
    void save();

    Widgets m_widgets;
    std::unique_ptr<AutomationStore> m_store;
    bool m_filling = false;
};
