/*
 * Edits the stored rules through a list and a set of fields, saves each change at once and tries
 * rules on a test line. `list` is the working copy, and row n of the list widget shows its rule n,
 * so both have to change together. An edit runs through fieldsChanged() into the rule, then
 * save(), refreshItem() and fillFields(), which ends in showTest(). While `filling` is set, the
 * rule fields and the rule list do not treat a change as the player's. showEvent() reloads the
 * rules and hideEvent() drops those without a pattern.
 */
#include "dialogs/Rules.h"
#include "ui_Rules.h"

#include "ansi/AnsiColours.h"
#include "automation/CapturePattern.h"
#include "automation/CommandTemplate.h"
#include "automation/PatternAction.h"
#include "config/Config.h"
#include "config/Extras.h"
#include "dialogs/AliasPage.h"
#include "dialogs/DialogKeys.h"
#include "dialogs/DryRunPage.h"
#include "dialogs/TimerPage.h"
#include "rules/RuleSet.h"
#include "rules/RuleStore.h"
#include "theme/Themes.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>

#include <algorithm>

namespace
{

// A new rule highlights the match in bright yellow: something to see at once in the test line.
constexpr int NewRuleColour = 11;

QString colourCss(int index)
{
    return QColor(QRgb(AnsiColours::rgb(index))).name();
}

void fillColourChoice(QComboBox *box)
{
    // Each item carries its colour as data, because "keine" takes row 0 and shifts the rest:
    // colour 11 sits at row 12. Read the data, not the row.
    box->addItem(QStringLiteral("keine"), Rule::NoColour);
    for (int i = 0; i < AnsiColours::Count; ++i) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(QRgb(AnsiColours::rgb(i))));
        box->addItem(QIcon(swatch), AnsiColours::name(i), i);
    }
}

int chosenColour(const QComboBox *box)
{
    return box->currentData().toInt();
}

void chooseColour(QComboBox *box, int colour)
{
    // findData() gives -1 for a value the box does not have; max() turns that into row 0, "keine".
    box->setCurrentIndex(std::max(0, box->findData(colour)));
}

Config::FullKey echoKey()
{
    return Extras::key(Extras::GroupView, Extras::EchoCommands);
}

} // namespace

// The store works on extras, so extras must be opened before it. The alias, timer and dry-run
// pages get the same settings object.
Rules::Rules(QWidget *parent)
    : QDialog(parent), ui(new Ui::Rules), config(Config::open()), extras(Extras::open()),
      store(new RuleStore(extras))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    fillColourChoice(ui->cmbForeground);
    fillColourChoice(ui->cmbBackground);
    ui->aliasPage->setSettings(extras);
    ui->timerPage->setSettings(extras);
    ui->dryRunPage->setSettings(extras);
    // Loading comes before Connects(), so the first filling of the widgets reaches none of this
    // dialog's handlers.
    LoadRules();
    SetMode();
    Connects();
}

Rules::~Rules()
{
    // The store goes first because it uses extras, which is deleted next.
    store.reset();
    delete extras; // writes whatever the settings layer has not yet synchronised
    delete config;
    delete ui;
}

void Rules::LoadRules()
{
    // Read afresh on every opening: the file is the truth, and skipped entries are kept by
    // the store for the next save.
    filling = true;
    list = store->load();
    ui->lstRules->clear();
    for (int i = 0; i < list.size(); ++i) {
        ui->lstRules->addItem(QString());
        refreshItem(i);
    }
    ui->cbEcho->setChecked(Config::number(extras, echoKey()) == 1);
    ui->aliasPage->load();
    ui->timerPage->load();
    ui->lblSaveError->clear();
    filling = false;
    // With `filling` off again, a change of row fills the fields by signal. The direct call covers
    // an empty list, where the row stays -1, and the constructor, where nothing is connected yet.
    ui->lstRules->setCurrentRow(list.isEmpty() ? -1 : 0);
    fillFields(ui->lstRules->currentRow());
}

void Rules::Connects()
{
    connect(ui->btnAdd, &QPushButton::clicked, this, &Rules::addRule);
    connect(ui->btnDelete, &QPushButton::clicked, this, &Rules::deleteRule);
    connect(ui->btnUp, &QPushButton::clicked, this, &Rules::moveUp);
    connect(ui->btnDown, &QPushButton::clicked, this, &Rules::moveDown);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->lstRules, &QListWidget::currentRowChanged, this, &Rules::currentRowChanged);
    connect(ui->lstRules, &QListWidget::itemChanged, this, &Rules::itemChanged);

    // All rule fields share one slot, which reads every field again; a new field needs a
    // connection here and a line in both fieldsChanged() and fillFields().
    connect(ui->lePattern, &QLineEdit::textChanged, this, &Rules::fieldsChanged);
    connect(ui->leSend, &QLineEdit::textChanged, this, &Rules::fieldsChanged);
    connect(ui->aliasPage, &AliasPage::saved, this, &Rules::pageSaved);
    connect(ui->timerPage, &TimerPage::saved, this, &Rules::pageSaved);
    for (QCheckBox *box :
         {ui->cbRegex, ui->cbCase, ui->cbEnabled, ui->cbHighlight, ui->cbGag, ui->cbAlert, ui->cbBell})
        connect(box, &QCheckBox::toggled, this, &Rules::fieldsChanged);
    // currentIndexChanged has more than one overload in Qt 5, so the int one is picked by name.
    for (QComboBox *box : {ui->cmbForeground, ui->cmbBackground, ui->cmbScope, ui->cmbSpeech})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Rules::fieldsChanged);

    connect(ui->cbEcho, &QCheckBox::toggled, this, &Rules::echoChanged);
    connect(ui->leTest, &QLineEdit::textChanged, this, &Rules::showTest);
    connect(ui->cbTestAll, &QCheckBox::toggled, this, &Rules::showTest);
}

QString Rules::summary(const Rule &rule)
{
    // The effects are collected first and joined at the end. A regex rule "abc" that only gags
    // reads "abc  [Ausdruck]  – Ausblenden"; the bell is mentioned only together with the alert.
    QStringList does;
    if (rule.highlights())
        does << QStringLiteral("Hervorheben");
    if (rule.gag)
        does << QStringLiteral("Ausblenden");
    if (rule.alert)
        does << (rule.bell ? QStringLiteral("Melden mit Glocke") : QStringLiteral("Melden"));
    if (!rule.commands.isEmpty())
        does << QStringLiteral("Befehl senden");
    if (rule.speech == Rule::Speech::AlwaysRead)
        does << QStringLiteral("vorlesen");
    else if (rule.speech == Rule::Speech::NeverRead)
        does << QStringLiteral("nicht vorlesen");
    if (does.isEmpty())
        does << QStringLiteral("tut nichts");
    QString text = rule.pattern.isEmpty() ? QStringLiteral("(ohne Muster)") : rule.pattern;
    if (rule.regex)
        text += QStringLiteral("  [Ausdruck]");
    text += QStringLiteral("  – ") + does.join(QStringLiteral(", "));
    if (!rule.problem().isEmpty())
        text += QStringLiteral("  (ungültig)");
    return text;
}

void Rules::refreshItem(int row)
{
    QListWidgetItem *item = ui->lstRules->item(row);
    if (!item)
        return;
    // Setting the check state, text or icon emits itemChanged. The previous value is restored at
    // the end because LoadRules() calls this while it has `filling` set itself.
    const bool was = filling;
    filling = true;
    const Rule &rule = list.at(row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    item->setText(summary(rule));
    // A swatch of the rule's colours: the background around a square of the foreground.
    if (rule.highlights()) {
        // The square of 8 by 8 pixels leaves a border of 4 pixels on each side of the 16-pixel
        // icon; without a foreground the icon is background only.
        QPixmap swatch(16, 16);
        swatch.fill(rule.background != Rule::NoColour ? QColor(QRgb(AnsiColours::rgb(rule.background)))
                                                      : QColor(Qt::transparent));
        if (rule.foreground != Rule::NoColour) {
            QPainter painter(&swatch);
            painter.fillRect(4, 4, 8, 8, QColor(QRgb(AnsiColours::rgb(rule.foreground))));
        }
        item->setIcon(QIcon(swatch));
    } else {
        item->setIcon(QIcon());
    }
    filling = was;
}

void Rules::fillFields(int row)
{
    const bool has = row >= 0 && row < list.size();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->lePattern, ui->cbRegex, ui->cbCase, ui->cbEnabled,
                                                       ui->cbHighlight, ui->cmbForeground, ui->cmbBackground,
                                                       ui->cmbScope, ui->cbGag, ui->cbAlert, ui->cbBell,
                                                       ui->leSend, ui->cmbSpeech, ui->btnDelete})
        w->setEnabled(has);
    // The first rule cannot go up and the last cannot go down: in a list of three, row 2 fails 2 +
    // 1 < 3.
    ui->btnUp->setEnabled(has && row > 0);
    ui->btnDown->setEnabled(has && row + 1 < list.size());

    // Unlike refreshItem(), this ends with `filling` false whatever it was before, so a caller
    // that still needs it set must not call this in between.
    filling = true;
    // With no row chosen a default rule resets the fields, while the pattern is blanked and
    // "Aktiv" unticked through `has`.
    const Rule rule = has ? list.at(row) : Rule();
    ui->lePattern->setText(has ? rule.pattern : QString());
    ui->cbRegex->setChecked(rule.regex);
    ui->cbCase->setChecked(rule.caseSensitive);
    ui->cbEnabled->setChecked(has && rule.enabled);
    ui->cbHighlight->setChecked(rule.highlights());
    chooseColour(ui->cmbForeground, rule.foreground);
    chooseColour(ui->cmbBackground, rule.background);
    ui->cmbScope->setCurrentIndex(rule.scope == Rule::Scope::Line ? 1 : 0);
    ui->cbGag->setChecked(rule.gag);
    ui->cbAlert->setChecked(rule.alert);
    ui->cbBell->setChecked(rule.bell);
    ui->leSend->setText(rule.commands);
    // The enum value is used as the row here and cast back in fieldsChanged(), so the items of the
    // box must stand in the order of Rule::Speech.
    ui->cmbSpeech->setCurrentIndex(int(rule.speech));
    filling = false;

    // The loop above enabled every field alike; those that depend on another are narrowed down
    // here, the colours and scope to highlighting and the bell to the alert.
    const bool colours = has && rule.highlights();
    ui->cmbForeground->setEnabled(colours);
    ui->cmbBackground->setEnabled(colours);
    ui->cmbScope->setEnabled(colours);
    ui->cbBell->setEnabled(has && rule.alert);
    ui->lblProblem->setText(has ? rule.problem() : QString());
    showTest();
}

void Rules::currentRowChanged(int row)
{
    if (!filling)
        fillFields(row);
}

void Rules::fieldsChanged()
{
    const int row = ui->lstRules->currentRow();
    if (filling || row < 0 || row >= list.size())
        return;
    Rule &rule = list[row];
    // This must be read before the colours change: it tells a box ticked just now from a
    // highlighting rule whose colours were both set to "keine".
    const bool wasHighlighting = rule.highlights();
    rule.pattern = ui->lePattern->text();
    rule.regex = ui->cbRegex->isChecked();
    rule.caseSensitive = ui->cbCase->isChecked();
    rule.enabled = ui->cbEnabled->isChecked();
    rule.gag = ui->cbGag->isChecked();
    rule.alert = ui->cbAlert->isChecked();
    rule.bell = ui->cbBell->isChecked();
    rule.commands = ui->leSend->text();
    // A box without a selection reports -1, which the bound turns into 0, so the cast stays within
    // the three values.
    rule.speech = Rule::Speech(qBound(0, ui->cmbSpeech->currentIndex(), 2));
    rule.scope = ui->cmbScope->currentIndex() == 1 ? Rule::Scope::Line : Rule::Scope::Match;
    // Highlighting is held in the two colours, so unticking the box clears both.
    if (!ui->cbHighlight->isChecked()) {
        rule.foreground = rule.background = Rule::NoColour;
    } else if (!wasHighlighting) {
        // Ticked just now: a colour to start from, unless one was chosen.
        rule.foreground = chosenColour(ui->cmbForeground);
        rule.background = chosenColour(ui->cmbBackground);
        // Ticking the box with both colours on "keine" would leave nothing to show, and
        // fillFields() would untick it again; the foreground becomes 11 instead.
        if (!rule.highlights())
            rule.foreground = NewRuleColour;
    } else {
        rule.foreground = chosenColour(ui->cmbForeground);
        rule.background = chosenColour(ui->cmbBackground);
        // Both set to "keine": the rule no longer highlights.
    }
    save();
    refreshItem(row);
    fillFields(row); // brings the dependent fields (colours, bell, problem) up to date
}

void Rules::itemChanged()
{
    // The check box in the list switches a rule on and off, like "Aktiv".
    if (filling)
        return;
    // The signal's item is not used, so every box is compared with its rule. A change that leaves
    // the boxes alone finds no difference and saves nothing.
    for (int i = 0; i < list.size(); ++i) {
        const bool on = ui->lstRules->item(i)->checkState() == Qt::Checked;
        if (list.at(i).enabled != on) {
            list[i].enabled = on;
            save();
            if (i == ui->lstRules->currentRow())
                fillFields(i);
        }
    }
}

void Rules::addRule()
{
    Rule rule;
    rule.foreground = NewRuleColour;
    list.append(rule);
    filling = true;
    ui->lstRules->addItem(QString());
    filling = false;
    refreshItem(list.size() - 1);
    // `filling` is off by now, so the change of row makes currentRowChanged() fill the fields with
    // the new rule.
    ui->lstRules->setCurrentRow(list.size() - 1);
    save();
    // The pattern is what a new rule needs first.
    ui->lePattern->setFocus(Qt::OtherFocusReason);
}

void Rules::deleteRule()
{
    const int row = ui->lstRules->currentRow();
    if (row < 0 || row >= list.size())
        return;
    list.removeAt(row);
    filling = true;
    // takeItem() hands over ownership of the item, so it is deleted here. It may also move the
    // current row, which `filling` keeps from refilling the fields too early.
    delete ui->lstRules->takeItem(row);
    filling = false;
    save();
    // Deleting row 2 of three selects min(2, 1) = 1; deleting the only rule gives -1. fillFields()
    // is called directly because the list may already stand on that row and then sends no signal.
    const int next = std::min(row, list.size() - 1);
    ui->lstRules->setCurrentRow(next);
    fillFields(next);
    if (next < 0)
        ui->btnAdd->setFocus(Qt::OtherFocusReason);
}

void Rules::moveUp()
{
    const int row = ui->lstRules->currentRow();
    move(row, row - 1);
    // move() has brought the buttons up to date. At the top this one is disabled and cannot keep
    // the focus, so the keyboard goes on with the other.
    if (!ui->btnUp->isEnabled())
        ui->btnDown->setFocus(Qt::OtherFocusReason);
}

void Rules::moveDown()
{
    const int row = ui->lstRules->currentRow();
    move(row, row + 1);
    if (!ui->btnDown->isEnabled())
        ui->btnUp->setFocus(Qt::OtherFocusReason);
}

void Rules::move(int from, int to)
{
    // This also catches the callers' edge cases: row 0 moved up arrives as 0 and -1, no selection
    // as -1 and -2.
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size())
        return;
    list.move(from, to);
    // The list items stay where they are and only their contents are redrawn. Two rows are enough
    // because the callers move by one step; a longer move would shift the rows between as well.
    refreshItem(from);
    refreshItem(to);
    filling = true;
    // The selection follows the rule with `filling` set, so the fields are filled once, after the
    // save.
    ui->lstRules->setCurrentRow(to);
    filling = false;
    save();
    fillFields(to);
}

void Rules::save()
{
    // The whole list is written each time, so a change whose save failed is still in `list` and
    // goes along with the next one.
    if (store->save(list))
        ui->lblSaveError->clear();
    else
        ui->lblSaveError->setText(QStringLiteral("Die Regeln konnten nicht gespeichert werden."));
}

void Rules::echoChanged(bool on)
{
    // The setting is stored as 1 or 0, and LoadRules() ticks the box only for exactly 1.
    if (Extras::setNumber(extras, echoKey(), on ? 1 : 0))
        ui->lblSaveError->clear();
    else
        ui->lblSaveError->setText(QStringLiteral("Die Einstellung konnte nicht gespeichert werden."));
}

void Rules::showTest()
{
    const QString line = ui->leTest->text();
    if (line.isEmpty()) {
        ui->lblResult->clear();
        ui->lblVerdict->setText(QStringLiteral("Eine Zeile eingeben, um die Regel auszuprobieren."));
        ui->lblResult->setAccessibleDescription(QString());
        return;
    }
    // These are copies, so switching the chosen rule on for the test does not touch `list`. With
    // no rule chosen the set stays empty.
    QVector<Rule> tried;
    if (ui->cbTestAll->isChecked()) {
        tried = list;
    } else if (ui->lstRules->currentRow() >= 0 && ui->lstRules->currentRow() < list.size()) {
        // The selected rule is tried even while it is switched off.
        tried << list.at(ui->lstRules->currentRow());
        tried.first().enabled = true;
    }
    const Verdict v = RuleSet(tried).judge(line);

    QString html;
    // `at` is the end of what has been written so far. For "abcdef" with a span at 2 of length 3,
    // "ab" goes out plain, "cde" styled, `at` becomes 5 and "f" follows after the loop. This needs
    // the spans in ascending order without overlap. Each piece is escaped only after cutting,
    // because escaping changes the positions.
    int at = 0;
    for (const Verdict::Span &s : v.spans) {
        html += line.mid(at, s.start - at).toHtmlEscaped();
        QString style;
        if (s.foreground != Rule::NoColour)
            style += QStringLiteral("color:%1;").arg(colourCss(s.foreground));
        if (s.background != Rule::NoColour)
            style += QStringLiteral("background-color:%1;").arg(colourCss(s.background));
        // Both values go in with one arg() call, so a "%1" or "%2" typed in the test line stays as
        // it is.
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style, line.mid(s.start, s.length).toHtmlEscaped());
        at = s.start + s.length;
    }
    html += line.mid(at).toHtmlEscaped();
    if (v.gag)
        html = QStringLiteral("<s>%1</s>").arg(html);
    // Rich text would otherwise fold runs of spaces into one. The background is the one
    // SetColors() remembered.
    ui->lblResult->setText(QStringLiteral("<span style=\"white-space:pre; background-color:%1;\">%2</span>")
                               .arg(background, html));

    QStringList said;
    if (!v.matched) {
        said << QStringLiteral("Kein Treffer: die Zeile erscheint unverändert.");
    } else {
        if (!v.spans.isEmpty())
            said << QStringLiteral("Hervorgehoben.");
        if (v.gag)
            said << QStringLiteral(
                "Ausgeblendet: die Zeile erscheint nicht in der Konsole (das Log behält sie).");
        if (v.alert)
            said << (v.bell ? QStringLiteral("Meldet sich mit Glocke, wenn das Fenster nicht aktiv ist.")
                            : QStringLiteral("Meldet sich, wenn das Fenster nicht aktiv ist."));
        if (v.speech == Rule::Speech::AlwaysRead)
            said << QStringLiteral("Wird immer vorgelesen.");
        else if (v.speech == Rule::Speech::NeverRead)
            said << QStringLiteral("Wird nicht vorgelesen.");
    }
    // What the rules that send would send for this line (split at ";" first, then filled in).
    QStringList sent;
    // What would be sent is worked out here rule by rule, not taken from the verdict. Rules that
    // are off, have no commands or have a problem are passed over.
    for (const Rule &rule : qAsConst(tried)) {
        if (!rule.enabled || rule.commands.isEmpty() || !rule.problem().isEmpty())
            continue;
        PatternAction t;
        t.pattern = rule.pattern;
        t.regex = rule.regex;
        const CapturePattern pattern(t.source(PatternAction::Kind::Trigger), rule.caseSensitive);
        QStringList captures;
        // The check of the line stands first, so capture() does not run on a line that fails it.
        if (CompiledPattern::wellFormed(line) &&
            pattern.capture(line, &captures) == CapturePattern::Result::Match)
            for (const QString &cmd : CommandTemplate::expand(rule.commands, captures))
                sent << Rule::quoted(cmd);
    }
    if (!sent.isEmpty())
        said << QStringLiteral("Sendet %1.").arg(sent.join(QStringLiteral(", ")));
    else if (v.matched && said.isEmpty())
        said << QStringLiteral("Treffer, aber die Regel tut nichts.");
    // The remark that the rule does nothing appears only if the line matched, no effect was listed
    // and nothing would be sent.
    ui->lblVerdict->setText(said.join(QLatin1Char(' ')));
    // The label shows the effects through colour and strike-through alone, so its accessible
    // description carries the verdict in words.
    ui->lblResult->setAccessibleDescription(said.join(QLatin1Char(' ')));
}

void Rules::keyPressEvent(QKeyEvent *event)
{
    DialogKeys::keyPress(this, event);
}

void Rules::showEvent(QShowEvent *event)
{
    // Each opening starts from the stored rules, on the list; coming back from being
    // minimised changes nothing.
    if (event->spontaneous())
        return;
    LoadRules();
    // Taken at each opening, so a theme changed in the meantime applies.
    SetMode();
    ui->lstRules->setFocus(Qt::OtherFocusReason);
}

void Rules::hideEvent(QHideEvent *event)
{
    // A rule left without a pattern can never match; it is not kept once the dialog closes
    // (being minimised is no closing).
    if (event->spontaneous())
        return;
    bool dropped = false;
    // Counting down keeps the rows not yet checked in place. The list items are left alone;
    // LoadRules() builds them anew at the next opening.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).pattern.isEmpty()) {
            list.removeAt(i);
            dropped = true;
        }
    }
    if (dropped)
        save();
    ui->aliasPage->dropEmpty();
    ui->timerPage->dropEmpty();
}

void Rules::pageSaved(bool ok)
{
    if (ok)
        ui->lblSaveError->clear();
    else
        ui->lblSaveError->setText(QStringLiteral("Aliase oder Timer konnten nicht gespeichert werden."));
}

void Rules::SetMode()
{
    Theme::Colors c;
    // If no colours are returned, the sheets and `background` stay as they are.
    if (Theme::storedColors(config, &c))
        SetColors(c.foreground, c.background);
}

void Rules::SetColors(const QString &foreground, const QString &backgroundColour)
{
    const Theme::Colors c{foreground, backgroundColour};
    // Kept for showTest(), which paints the test line on it; that is why the call at the end
    // follows this assignment.
    background = backgroundColour;
    setStyleSheet(Theme::sheet(Theme::Sheet::Window, c));
    // findChildren() searches the whole tree, so this loop and those below also reach widgets on
    // the alias, timer and dry-run pages.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setStyleSheet(Theme::sheet(Theme::Sheet::DialogField, c));
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setStyleSheet(Theme::sheet(Theme::Sheet::Button, c));
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setStyleSheet(Theme::sheet(Theme::Sheet::CheckBox, c));
    for (QComboBox *box : findChildren<QComboBox *>())
        box->setStyleSheet(Theme::sheet(Theme::Sheet::ThickBorder, c));
    // Inside this loop `list` is the widget and hides the member with the rules.
    for (QListWidget *list : findChildren<QListWidget *>())
        list->setStyleSheet(Theme::sheet(Theme::Sheet::DialogField, c));
    for (QPlainTextEdit *edit : findChildren<QPlainTextEdit *>())
        edit->setStyleSheet(Theme::sheet(Theme::Sheet::DialogField, c));
    for (QDoubleSpinBox *box : findChildren<QDoubleSpinBox *>())
        box->setStyleSheet(Theme::sheet(Theme::Sheet::ThickBorder, c));
    showTest();
}
