#pragma once

#include "scrollback/ScrollbackFind.h"

#include <QWidget>

class QLabel;
class QLineEdit;

// The small find bar over the console: "Suchen:", the text field and a line that says when
// nothing was found. It only asks; the search (ScrollbackFind, the reading pane's) answers.
//
// Typing searches at once (the current match may stay), Return asks for the next older
// match, Shift+Return for the next newer one, and Escape closes the bar. The bar takes its
// Escape before the window's shortcuts see it, so Escape here does not quit.
class QFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit QFindBar(QWidget *parent = nullptr);

    // Shows the bar with the focus in its field, the previous text selected.
    void openBar();
    void closeBar();

    QString text() const;
    QLineEdit *field() const { return edit; }

    // Shows "nicht gefunden" when found is false, nothing otherwise.
    void setFound(bool found);
    // Shows "keine weiteren Treffer": Return at the oldest match, Shift+Return at the newest.
    void setNoMoreMatches();
    // Shows what a search's outcome says (ScrollbackFind::outcomeText).
    void showOutcome(ScrollbackFind::Outcome outcome);

signals:
    // newer: towards the end of the output; again: step past the current match
    void search(const QString &text, bool newer, bool again);
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit;
    QLabel *status;
};
