#include "console/QFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

QFindBar::QFindBar(QWidget *parent) : QWidget(parent), edit(new QLineEdit(this)), status(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    edit->setObjectName(QStringLiteral("leFind"));
    status->setObjectName(QStringLiteral("lblFindStatus"));
    auto *label = new QLabel(QStringLiteral("Suchen:"), this);
    label->setObjectName(QStringLiteral("lblFind"));
    label->setBuddy(edit);
    setAccessibleName(QStringLiteral("Suchleiste"));
    edit->setAccessibleName(QStringLiteral("Suchen"));
    status->setAccessibleName(QStringLiteral("Suchergebnis"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(edit, 1);
    row->addWidget(status);

    edit->installEventFilter(this);
    // textEdited comes from the user's edits only, not from setText(). An emptied field asks for
    // no search and just clears the status.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty())
            setFound(true);
        else
            emit search(text, false, false);
    });
    hide();
}

void QFindBar::openBar()
{
    show();
    // The focus first, then the selection: a line edit given the focus by a shortcut selects
    // its text while it takes the focus, so a screen reader would hear of the selection before
    // it knows the field has the focus, and ignore both.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void QFindBar::closeBar()
{
    hide();
    // Clears the status, so the bar does not open again with an old result.
    setFound(true);
    emit closed();
}

QString QFindBar::text() const
{
    return edit->text();
}

void QFindBar::setFound(bool found)
{
    showOutcome(found ? ScrollbackFind::Outcome::Found : ScrollbackFind::Outcome::NotFound);
}

void QFindBar::setNoMoreMatches()
{
    showOutcome(ScrollbackFind::Outcome::NoMoreMatches);
}

void QFindBar::showOutcome(ScrollbackFind::Outcome outcome)
{
    // The same words speech says for the outcome.
    status->setText(ScrollbackFind::outcomeText(outcome));
}

bool QFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's quit action has Escape as its shortcut; while the field has the
        // focus, Escape is ours.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which the
            // branch below turns into closeBar().
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeBar();
            return true;
        }
        // Return is consumed with an empty field too, so it reaches neither the line edit nor the
        // parent widget.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!edit->text().isEmpty())
                emit search(edit->text(), key->modifiers() & Qt::ShiftModifier, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
