/*
 * Plays the text field through a DryRun built from the stored rules and aliases and writes a
 * numbered report to the result field. chooseLog() and loadLog() only fill the text field; run()
 * does the playing. setSettings() has to come first, since run() returns silently while m_extras
 * is null.
 */
#include "dialogs/DryRunPage.h"
#include "ui_DryRunPage.h"

#include "automation/AutomationStore.h"
#include "automation/DryRun.h"
#include "config/Config.h"
#include "dialogs/RuleTriggers.h"
#include "rules/RuleStore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

DryRunPage::DryRunPage(QWidget *parent) : QWidget(parent), ui(new Ui::DryRunPage)
{
    ui->setupUi(this);
    connect(ui->btnDryRun, &QPushButton::clicked, this, &DryRunPage::run);
    connect(ui->btnDryLog, &QPushButton::clicked, this, &DryRunPage::chooseLog);
}

DryRunPage::~DryRunPage() = default;

void DryRunPage::chooseLog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Sitzungslog wählen"), QDir::current().filePath(QStringLiteral("logs")),
        QStringLiteral("Sitzungslogs (*.log);;Alle Dateien (*)"));
    if (!path.isEmpty())
        loadLog(path);
}

void DryRunPage::loadLog(const QString &path)
{
    QString text, reason;
    if (!DryRun::readLog(path, &text, &reason)) {
        ui->teDryResult->setPlainText(reason);
        return;
    }
    ui->teDryText->setPlainText(text);
    // The reason is written after a successful read too, so the result of an earlier run does not
    // stay beside the new text.
    ui->teDryResult->setPlainText(reason);
}

void DryRunPage::run()
{
    if (!m_extras)
        return;
    RuleStore rules(m_extras);
    const QVector<Rule> list = rules.load();
    AutomationStore store(m_extras);
    const QDir beside = QFileInfo(Config::filePath()).dir();
    DryRun dry(list, RuleTriggers::of(list), store.loadAliases(), beside.filePath(QStringLiteral("scripts")),
               beside.filePath(QStringLiteral("Kelvor.vars.json")));
    QStringList out = dry.loadMessages();
    const QVector<DryRun::Result> results = dry.run(ui->teDryText->toPlainText());
    int acting = 0;
    for (int i = 0; i < results.size(); ++i) {
        const DryRun::Result &r = results.at(i);
        const QString what = r.describe();
        // A lone dash counts as no effect: with three lines, one of them a dash, the heading says
        // 3 lines and 2 acting.
        if (what != QStringLiteral("—"))
            ++acting;
        // The line and its outcome go in with one arg() call, so a "%3" inside the line itself is
        // not replaced.
        out << QStringLiteral("%1: %2\n    %3").arg(i + 1).arg(r.line, what);
    }
    out.prepend(QStringLiteral("%1 Zeilen, bei %2 davon wirkt etwas.").arg(results.size()).arg(acting));
    ui->teDryResult->setPlainText(out.join(QLatin1Char('\n')));
}
