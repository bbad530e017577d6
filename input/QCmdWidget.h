#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>

class QCompleter;
class QKeyEvent;

// The command line: an editable combo box whose list is the history of sent commands.
// Keypad keys are never typed into it; they are handed on through numPadKeyEvent.
class QCmdWidget : public QComboBox
{
    Q_OBJECT

public:
    explicit QCmdWidget(QWidget *parent = nullptr);

    void setHistorial(const QStringList &entries);
    QStringList getHistorial() const;

    // While the server echoes (it has taken over echoing, e.g. for a password), the line
    // masks what is typed, offers no completion, and a line sent is not kept in the history.
    // An echo switch changes only the mask, never what is typed: text typed under the mask
    // stays masked after the server's echo has ended, until the line is sent or emptied, so
    // that it never becomes readable.
    void setSecret(bool serverEchoes);
    // The line is a password field now: the server echoes, or the line holds text typed
    // under the mask. A line sent while secret is kept out of the history, the log and the
    // console, and the accessibility bus hears of it as of a password field.
    bool isSecret() const;

signals:
    void command(QString cmd);
    void numPadKeyEvent(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncLineEdit();
    void onTextChanged(const QString &text);

    bool secret = false; // the server echoes
    // The field holds text typed (or changed) while it was masked.
    bool m_typedMasked = false;
    // The mask as the line edit last showed it, so a change can be announced.
    bool m_shownMasked = false;
    // The combo box's own inline completer, parked while the line is secret.
    QPointer<QCompleter> parkedCompleter;
    QPointer<QObject> parkedParent;
};
