#include "mainwindow/MacroRowFold.h"

#include "config/Config.h"
#include "config/Extras.h"

#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include <memory>

namespace
{

Config::FullKey foldedKey()
{
    return Extras::key(Extras::GroupView, Extras::FoldedButtons);
}

} // namespace

MacroRowFold::MacroRowFold(QWidget *window, const QList<QPushButton *> &macros,
                           const QList<QPushButton *> &rowButtons, QWidget *focusTarget)
    : QObject(window), m_macros(macros), m_rowButtons(rowButtons), m_focusTarget(focusTarget),
      m_designedHeight(rowButtons.isEmpty() ? 0 : rowButtons.first()->minimumHeight())
{
    setObjectName(QStringLiteral("macroRowFold"));
    // Works wherever the focus is in the window, like the reading pane's keys.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_B), window);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &MacroRowFold::toggle);

    std::unique_ptr<QSettings> extras(Extras::open());
    setFolded(Config::number(extras.get(), foldedKey()) == 1);
}

void MacroRowFold::setFolded(bool folded)
{
    m_folded = folded;
    // A button that goes away with the focus hands it on.
    for (QPushButton *button : qAsConst(m_macros)) {
        if (folded && button->hasFocus())
            m_focusTarget->setFocus(Qt::OtherFocusReason);
    }
    for (QPushButton *button : qAsConst(m_macros))
        button->setVisible(!folded);
    for (QPushButton *button : qAsConst(m_rowButtons))
        button->setMinimumHeight(folded ? 0 : m_designedHeight);
}

void MacroRowFold::toggle()
{
    setFolded(!m_folded);
    std::unique_ptr<QSettings> extras(Extras::open());
    const bool saved = Extras::setNumber(extras.get(), foldedKey(), m_folded ? 1 : 0);
    // What the save had to say about the file (a damaged one kept aside), then whether it worked.
    for (const QString &notice : Config::takeNotices())
        emit problem(notice);
    if (!saved)
        emit problem(Extras::notSaved(tr("Das Ein- oder Ausklappen der Makroleisten")));
}
