/*
 * Keeps a list widget, the fields of the chosen entry and the stored entries in step, for pages
 * that supply the entry type through virtual methods. Row n of the widget stands for entry n, so
 * add() and remove() change both. setWidgets() must come before setSettings(), which loads into
 * those widgets at once. While m_filling is set, changes to the widgets are the page's own and the
 * handlers ignore them.
 */
#include "dialogs/EntryListPage.h"

#include "automation/AutomationStore.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

EntryListPage::EntryListPage(QWidget *parent) : QWidget(parent) {}

EntryListPage::~EntryListPage() = default;

void EntryListPage::setWidgets(const Widgets &widgets)
{
    m_widgets = widgets;
    connect(m_widgets.add, &QPushButton::clicked, this, &EntryListPage::add);
    connect(m_widgets.remove, &QPushButton::clicked, this, &EntryListPage::remove);
    connect(m_widgets.list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            fill(row);
    });
    connect(m_widgets.list, &QListWidget::itemChanged, this, &EntryListPage::itemChanged);
}

void EntryListPage::setSettings(QSettings *extras)
{
    m_store = std::make_unique<AutomationStore>(extras);
    load();
}

void EntryListPage::load()
{
    if (!m_store)
        return;
    m_filling = true;
    loadEntries(*m_store);
    m_widgets.list->clear();
    for (int i = 0; i < entryCount(); ++i) {
        m_widgets.list->addItem(QString());
        refresh(i);
    }
    m_filling = false;
    // The row is chosen with m_filling off, but in an empty list it stays -1 and no signal comes,
    // so fill() is called directly as well.
    m_widgets.list->setCurrentRow(entryCount() == 0 ? -1 : 0);
    fill(m_widgets.list->currentRow());
}

void EntryListPage::refresh(int row)
{
    QListWidgetItem *item = m_widgets.list->item(row);
    if (!item)
        return;
    // load() calls this with m_filling already set, so the old value is restored instead of false.
    const bool was = m_filling;
    m_filling = true;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entryEnabled(row) ? Qt::Checked : Qt::Unchecked);
    QString text = entryText(row);
    if (!entryProblem(row).isEmpty())
        text += QStringLiteral("  (ungültig)");
    item->setText(text);
    m_filling = was;
}

void EntryListPage::fill(int row)
{
    const bool has = row >= 0 && row < entryCount();
    for (QWidget *w : qAsConst(m_widgets.fields))
        w->setEnabled(has);
    m_filling = true;
    presentEntry(has ? row : -1);
    m_filling = false;
    m_widgets.problem->setText(has ? entryProblem(row) : QString());
}

void EntryListPage::edited()
{
    const int row = m_widgets.list->currentRow();
    if (m_filling || row < 0 || row >= entryCount())
        return;
    // The entry must take the fields first, because saving, the list line and the problem text all
    // read the entry.
    takeEntry(row);
    save();
    refresh(row);
    m_widgets.problem->setText(entryProblem(row));
}

void EntryListPage::itemChanged()
{
    // The box in the list switches an entry on and off, like its field "Aktiv".
    if (m_filling)
        return;
    // The changed item is not passed in, so every box is compared with its entry; a mere change of
    // text finds no difference and saves nothing.
    for (int i = 0; i < entryCount(); ++i) {
        const bool on = m_widgets.list->item(i)->checkState() == Qt::Checked;
        if (entryEnabled(i) != on) {
            setEntryEnabled(i, on);
            save();
            if (i == m_widgets.list->currentRow())
                fill(i);
        }
    }
}

void EntryListPage::add()
{
    appendEntry();
    const int last = entryCount() - 1;
    m_filling = true;
    m_widgets.list->addItem(QString());
    m_filling = false;
    refresh(last);
    m_widgets.list->setCurrentRow(last);
    save();
    m_widgets.first->setFocus(Qt::OtherFocusReason);
}

void EntryListPage::remove()
{
    const int row = m_widgets.list->currentRow();
    if (row < 0 || row >= entryCount())
        return;
    removeEntry(row);
    m_filling = true;
    delete m_widgets.list->takeItem(row);
    m_filling = false;
    save();
    // Deleting row 2 of three gives min(2, 1) = 1, the new last row; deleting the only entry gives
    // -1, which clears the fields.
    const int next = std::min(row, entryCount() - 1);
    m_widgets.list->setCurrentRow(next);
    fill(next);
    if (next < 0)
        m_widgets.add->setFocus(Qt::OtherFocusReason);
}

void EntryListPage::dropEmpty()
{
    bool dropped = false;
    // Counting down keeps the rows still to be checked in place when one is removed.
    for (int i = entryCount() - 1; i >= 0; --i) {
        if (entryUnused(i)) {
            removeEntry(i);
            dropped = true;
        }
    }
    if (dropped)
        save();
}

void EntryListPage::save()
{
    if (m_store)
        emit saved(saveEntries(*m_store));
}
