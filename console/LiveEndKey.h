#pragma once

#include <QObject>

class QWidget;

// Lets the window's Shift+End ("back to the live end") through a line edit whose cursor is
// already at the end of its text, where the field's own Shift+End (select to the end of the
// line) would do nothing. Anywhere else in the field, Shift+End stays the field's.
class LiveEndKey : public QObject
{
    Q_OBJECT

public:
    explicit LiveEndKey(QObject *parent = nullptr);

    // A line edit, or an editable combo box (which hands its keys to its line edit).
    void watch(QWidget *field);

    // True if the key event is Shift+End.
    static bool isLiveEndKey(const class QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
