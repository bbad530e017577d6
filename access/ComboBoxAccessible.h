#pragma once

#include <QAccessibleWidget>
#include <QCoreApplication>

class QComboBox;

// A combo box as assistive technology sees it, the command line above all.
//
// Qt names a combo box on Linux by its current text, so a screen reader would say what was
// typed into the command line, a password included, whenever the field gets the focus, and
// the theme box would be called "Darkmode". Here the name is the widget's own accessible name
// ("Befehlszeile"), for a box that offers a choice followed by the choice ("Theme:
// Darkmode"), and the text is its value. While the server has switched its
// echo off, the command line is a password field (role and state), so a screen reader
// neither echoes the keys nor reads its value, which is masked; otherwise it is a combo box
// whose value is the typed line and whose list is the history.
class ComboBoxAccessible : public QAccessibleWidget
{
    Q_DECLARE_TR_FUNCTIONS(ComboBoxAccessible)

public:
    explicit ComboBoxAccessible(QComboBox *box);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *box() const;
    bool isSecret() const;
};
