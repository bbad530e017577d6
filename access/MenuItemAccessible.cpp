/*
 * Presents one QAction of a menu or menu bar as an accessible object, since an action is no widget
 * and has no accessible interface of its own. Label, keys and flags come from the action, while
 * position, window and parent come from the widget that shows it; both are held weakly and tested
 * before use in most queries. The submenu, where there is one, is the single child. The name from
 * actionNames() links the rest: keyBindingsForAction() answers for that name, and doAction()
 * carries it out.
 */
#include "access/MenuItemAccessible.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace
{

// The text without its mnemonic marks ("&&" is a plain "&").
QString stripped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // Only a doubled mark leaves an "&" behind, and ++i steps over its second half; a lone
            // or final mark is dropped. "Save && E&xit" becomes "Save & Exit".
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// The letter after a single "&", or nothing.
QString mnemonicLetter(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // The pair is skipped whole, or its second half would pass for a mark of its own: "A&&B&c"
        // gives "c", not "b".
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return QString();
}

} // namespace

MenuItemAccessible::MenuItemAccessible(QWidget *owner, QAction *action) : m_owner(owner), m_action(action) {}

QWidget *MenuItemAccessible::ownerOf(QAction *action)
{
    // An action can sit in a tool bar as well, so other widgets are passed over; with several
    // menus, the first in the list wins.
    for (QWidget *w : action->associatedWidgets()) {
        if (qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w))
            return w;
    }
    return nullptr;
}

QString MenuItemAccessible::germanKeys(const QKeySequence &keys)
{
    // PortableText names the keys in English whatever the locale, which the comparisons below rely
    // on.
    QStringList parts = keys.toString(QKeySequence::PortableText).split(QLatin1Char('+'));
    // "Ctrl++" splits into an empty part and the plus key.
    for (int i = 0; i < parts.size(); ++i) {
        // A plus key leaves two empty parts in a row, which become one: {"Ctrl", "", ""} turns
        // into {"Ctrl", "+"} and is joined as "Strg++".
        if (parts.at(i).isEmpty() && i + 1 < parts.size() && parts.at(i + 1).isEmpty()) {
            parts[i] = QStringLiteral("+");
            parts.removeAt(i + 1);
        }
    }
    for (QString &part : parts) {
        if (part == QLatin1String("Ctrl"))
            part = tr("Strg");
        else if (part == QLatin1String("Shift"))
            part = tr("Umschalt");
        else if (part == QLatin1String("Meta"))
            part = tr("Super");
    }
    return parts.join(QLatin1Char('+'));
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the action base before it becomes void*; a plain "this" would
    // point at the other base.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

bool MenuItemAccessible::isValid() const
{
    // Both pointers clear themselves when their object is destroyed, so the entry turns invalid
    // without being told.
    return m_action && m_owner;
}

QObject *MenuItemAccessible::object() const
{
    return m_action;
}

QWindow *MenuItemAccessible::window() const
{
    if (!m_owner)
        return nullptr;
    QWidget *top = m_owner->window();
    return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface *MenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface *MenuItemAccessible::parent() const
{
    return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr;
}

QAccessibleInterface *MenuItemAccessible::child(int index) const
{
    // Must agree with childCount() and indexOfChild(): index 0 is the submenu, and no other index
    // exists.
    if (index == 0 && m_action && m_action->menu())
        return QAccessible::queryAccessibleInterface(m_action->menu());
    return nullptr;
}

int MenuItemAccessible::childCount() const
{
    return m_action && m_action->menu() ? 1 : 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return child && m_action && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
}

QString MenuItemAccessible::text(QAccessible::Text t) const
{
    if (!m_action)
        return QString();
    switch (t) {
    case QAccessible::Name:
        return stripped(m_action->text());
    case QAccessible::Accelerator:
        // A shortcut goes before the mnemonic: "&Datei" without one gives "d".
        if (!m_action->shortcut().isEmpty())
            return germanKeys(m_action->shortcut());
        return mnemonicLetter(m_action->text());
    default:
        return QString();
    }
}

void MenuItemAccessible::setText(QAccessible::Text, const QString &) {}

QRect MenuItemAccessible::rect() const
{
    // actionGeometry() is relative to the bar or menu, while accessibility wants screen
    // coordinates.
    if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
        return bar->actionGeometry(m_action).translated(bar->mapToGlobal(QPoint(0, 0)));
    if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
        return menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0)));
    return QRect();
}

QAccessible::Role MenuItemAccessible::role() const
{
    return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State s;
    if (!m_action || !m_owner)
        return s;
    if (!m_owner->testAttribute(Qt::WA_WState_Visible) || !m_action->isVisible())
        s.invisible = true;
    // Keyboard focus belongs to widgets, so an entry counts as focused while it is the active one
    // of its menu or bar.
    if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
        s.focused = menu->activeAction() == m_action;
    else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
        s.focused = bar->activeAction() == m_action;
    if (m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking))
        s.hotTracked = true;
    if (m_action->isSeparator() || !m_action->isEnabled())
        s.disabled = true;
    s.checkable = m_action->isCheckable();
    s.checked = m_action->isChecked();
    if (m_action->menu())
        s.hasPopup = true;
    return s;
}

QStringList MenuItemAccessible::actionNames() const
{
    // A separator offers nothing; any other entry offers exactly one action, so value(0) in
    // keyBindingsForAction() is the whole list.
    if (!m_action || m_action->isSeparator())
        return {};
    return {m_action->menu() ? showMenuAction() : pressAction()};
}

void MenuItemAccessible::doAction(const QString &actionName)
{
    if (!m_action || !m_action->isEnabled())
        return;
    if (actionName == pressAction()) {
        m_action->trigger();
        return;
    }
    if (actionName != showMenuAction())
        return;
    // Works as a toggle: an open submenu is closed, otherwise the entry is made the active one of
    // its bar or menu.
    if (m_action->menu() && m_action->menu()->isVisible())
        m_action->menu()->hide();
    else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
        bar->setActiveAction(m_action);
    else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
        menu->setActiveAction(m_action);
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (!m_action || actionNames().value(0) != actionName)
        return {};
    // The letter of the entry, with Alt in the menu bar, where it is pressed with Alt.
    QString mnemonic = mnemonicLetter(m_action->text());
    if (!mnemonic.isEmpty() && qobject_cast<QMenuBar *>(m_owner.data()))
        mnemonic = tr("Alt+%1").arg(mnemonic.toUpper());
    const QString accelerator = m_action->shortcut().isEmpty() ? QString() : germanKeys(m_action->shortcut());
    if (mnemonic.isEmpty() && accelerator.isEmpty())
        return {};
    // Both separators stay even when one side is empty, so each key keeps its field: "Alt+D;;" for
    // a bar entry without a shortcut, ";;Strg+S" for an entry without a mnemonic.
    return {mnemonic + QStringLiteral(";;") + accelerator};
}
