#include "access/LetterWalk.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace
{

struct Letter {
    int key;
    int digit;
};

constexpr Letter letters[] = {
    {Qt::Key_U, Qt::Key_7}, {Qt::Key_I, Qt::Key_8}, {Qt::Key_O, Qt::Key_9},     {Qt::Key_J, Qt::Key_4},
    {Qt::Key_L, Qt::Key_6}, {Qt::Key_M, Qt::Key_1}, {Qt::Key_Comma, Qt::Key_2}, {Qt::Key_Period, Qt::Key_3},
};

} // namespace

LetterWalk::LetterWalk(QWidget *window) : QObject(window), m_window(window)
{
    for (const Letter &letter : letters) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT + letter.key), window);
        shortcut->setContext(Qt::WindowShortcut);
        const int digit = letter.digit;
        connect(shortcut, &QShortcut::activated, this, [this, digit] { emit walk(digit); });
        m_shortcuts << shortcut;
    }
    // Qt asks the focus widget whether it wants a key for itself (a shortcut override) before it
    // looks for a shortcut; that question passes here first.
    QCoreApplication::instance()->installEventFilter(this);
}

LetterWalk::~LetterWalk()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool LetterWalk::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!(key->modifiers() & Qt::KeypadModifier))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    // A keypad key that only the retry off the keypad would match with one of ours: claimed as
    // an ordinary key press, so that it reaches the focus widget and the keypad's rules.
    const QKeySequence offKeypad(int(key->modifiers() & ~Qt::KeypadModifier) | key->key());
    for (const QShortcut *shortcut : qAsConst(m_shortcuts)) {
        if (shortcut->isEnabled() && shortcut->key() == offKeypad) {
            key->accept();
            return true;
        }
    }
    return false;
}
