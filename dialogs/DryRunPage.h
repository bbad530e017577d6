#pragma once

// The page "Probelauf" of the rules dialog: a pasted text or a session log, line by line
// through the rules, triggers, aliases and scripts, with what each would have done and
// sent (DryRun). Nothing is sent, shown in the console or stored.

#include <QWidget>

#include <memory>

namespace Ui
{
class DryRunPage;
}
class QSettings;

class DryRunPage : public QWidget
{
    Q_OBJECT

public:
    explicit DryRunPage(QWidget *parent = nullptr);
    ~DryRunPage() override;

    // The file the rules and aliases live in (the dialog's).
    void setSettings(QSettings *extras) { m_extras = extras; }

    // Plays the text through as the entries stand in the file now; the result goes to the
    // result field, one line per line of the text.
    void run();
    // Reads a session log into the text field (the German reason into the result if not).
    void loadLog(const QString &path);

private:
    void chooseLog();

    std::unique_ptr<Ui::DryRunPage> ui;
    QSettings *m_extras = nullptr;
};
