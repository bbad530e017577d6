#pragma once

#include <QList>
#include <QObject>

class QShortcut;
class QWidget;

// Walking with the letter block under the right hand, laid out like the keypad: Alt+U
// nordwesten, Alt+I norden, Alt+O nordosten, Alt+J westen, Alt+L osten, Alt+M suedwesten,
// Alt+, sueden, Alt+. suedosten. A screen reader's desktop layout takes the plain keypad for
// its own review commands; these keys are left to the program. Each key stands for a keypad
// digit (walk()), so the directions and the commands are the keypad's own.
//
// Only the letter-block keys walk. Qt tries a keypad key that no shortcut takes once more as
// the same key off the keypad, which would make Alt with the keypad's decimal or separator key
// walk; keypad keys are kept away from these shortcuts and keep the keypad's meaning (the
// keypad's operators send nothing, with every modifier).
class LetterWalk : public QObject
{
    Q_OBJECT

public:
    // The keys work wherever the focus is within the window.
    explicit LetterWalk(QWidget *window);
    ~LetterWalk() override;

signals:
    // A letter-block key was pressed: the keypad digit (Qt::Key_1 ... Qt::Key_9) it stands for.
    void walk(int digit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QList<QShortcut *> m_shortcuts;
};
