#pragma once

// The rules dialog "Regeln": the player's rules listed, added, edited, reordered, switched
// off and deleted (a rule may also send commands: "Befehl senden"), a test line that shows
// what they do and would send, and the switch that shows the player's own commands in the
// console; pages for the aliases, the timers and a dry run. Every change is saved at once,
// like the settings dialog; a rule or alias left without a pattern, and a timer without
// commands, is dropped when the dialog closes.

#include "rules/Rule.h"

#include <QDialog>
#include <QVector>

#include <memory>

namespace Ui
{
class Rules;
}
class QSettings;
class RuleStore;

class Rules : public QDialog
{
    Q_OBJECT

public:
    explicit Rules(QWidget *parent = nullptr);
    ~Rules() override;

    // The rules as the dialog holds (and has saved) them.
    const QVector<Rule> &rules() const { return list; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void addRule();
    void deleteRule();
    void moveUp();
    void moveDown();
    void currentRowChanged(int row);
    void itemChanged();
    void fieldsChanged();
    void echoChanged(bool on);
    void showTest();
    void pageSaved(bool ok);

private:
    void LoadRules();
    void Connects();
    void fillFields(int row);
    void refreshItem(int row);
    void move(int from, int to);
    void save();
    void SetMode();
    void SetColors(const QString &foreground, const QString &background);

    // What the list shows for a rule: its pattern and what it does.
    static QString summary(const Rule &rule);

    Ui::Rules *ui;
    QSettings *config; // the theme
    QSettings *extras; // the rules and the echo switch
    std::unique_ptr<RuleStore> store;
    QVector<Rule> list;
    bool filling = false; // the fields are being filled, not edited
    QString background;   // of the theme, behind the test line
};
