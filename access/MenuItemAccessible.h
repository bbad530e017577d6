#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QPointer>

class QAction;
class QWidget;

// An entry of a menu or of the menu bar as assistive technology sees it: Qt's own, but with the
// entry's keys in the form a screen reader reads them, "mnemonic;path;accelerator" (say "e;;Strg+S"):
// Qt gives the shortcut alone ("Ctrl+S"), which a screen reader takes for the path of
// mnemonics from the menu bar and does not say. The keys are named in German.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
    Q_DECLARE_TR_FUNCTIONS(MenuItemAccessible)

public:
    MenuItemAccessible(QWidget *owner, QAction *action);

    // The menu or menu bar that shows the action, or none.
    static QWidget *ownerOf(QAction *action);
    // A key sequence in German ("Strg+Umschalt+A").
    static QString germanKeys(const QKeySequence &keys);

    void *interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};
