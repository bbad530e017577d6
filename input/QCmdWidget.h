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
    void setSecret(bool secret);
    bool isSecret() const;

signals:
    void command(QString cmd);
    void numPadKeyEvent(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncLineEdit();

    bool secret = false;
    // The combo box's own inline completer, parked while the line is secret.
    QPointer<QCompleter> parkedCompleter;
    QPointer<QObject> parkedParent;
};
