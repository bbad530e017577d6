#pragma once

// The keys the settings and about dialogs handle themselves, in one place: Escape closes the
// dialog, and every other key that reaches the dialog itself is swallowed, so the standard
// dialog handling never lets Return in a field "click" the close button.

class QDialog;
class QKeyEvent;

class DialogKeys
{
public:
    static void keyPress(QDialog *dialog, QKeyEvent *event);
};
