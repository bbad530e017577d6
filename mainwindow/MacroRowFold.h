#pragma once

#include <QList>
#include <QObject>

class QPushButton;
class QWidget;

// The two rows of macro buttons folded away (Ctrl+B, wherever the focus is in the window) and
// back, remembered in Kelvor.extras.kv ("folded" in group "Anzeige"). Folded, the buttons leave
// the tab chain and their rows give their height to the console (F1-F10 run the macros without
// them), and the connection row left below the command line is drawn as compact as its fields,
// so a laptop screen gets the height for more lines of output.
class MacroRowFold : public QObject
{
    Q_OBJECT

public:
    // `macros` fold away; `rowButtons` (connect and quit) stay but lose their designed height;
    // a folded button that has the focus hands it to `focusTarget`. Folded from the start if the
    // file says so.
    MacroRowFold(QWidget *window, const QList<QPushButton *> &macros, const QList<QPushButton *> &rowButtons,
                 QWidget *focusTarget);

    bool isFolded() const { return m_folded; }
    void setFolded(bool folded);
    // Ctrl+B: folds or unfolds, and remembers it.
    void toggle();

signals:
    // The choice could not be saved, or saving it had something to say about the file; in
    // German, for the console and the status bar.
    void problem(const QString &message);

private:
    QList<QPushButton *> m_macros;
    QList<QPushButton *> m_rowButtons;
    QWidget *m_focusTarget;
    // The row buttons' height as the form designed it, given back on unfolding.
    int m_designedHeight = 0;
    bool m_folded = false;
};
