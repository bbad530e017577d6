#pragma once

// What this program puts on the accessibility bus (AT-SPI on Linux), decided in one place.
//
// Qt hands every accessibility event to one update handler. This one sits in front of the
// platform bridge and
//
// - masks what is typed into a field that hides its input (a line edit in a password echo
//   mode): Qt puts the real characters into the text-inserted and text-removed events of
//   such a field, so a screen reader would speak them. Every such event carries the one
//   fixed mask instead, at the start of the field, and its caret and selection events stay
//   at the start too: a "*" per character, or the positions, would tell a listener how long
//   the password is;
// - keeps the output views quiet: a received chunk gives a text event on the console and
//   another on every other view of the same document, and each scroll moves a scroll bar.
//   A screen reader presents text changes only of the focused object, and a flood of them
//   makes it drop events, announcements included. So the text events of the views never
//   go out, and their caret, selection and scroll events only while the view has the focus
//   (reviewing the output);
// - drops the value events of a command line that hides its input (they would only repeat
//   what the password field shows);
// - gives the command line a new accessible interface, and with it a new path on the bus,
//   whenever it turns into a password field or back: a screen reader keeps the role it met an
//   object with by its path. Hold no interface of the command line across an echo switch;
// - keeps a line edit's caret and selection events off the bus while the focus moves to it
//   or away from it, so a Tab is one change of focus to a screen reader.
//
// Events it does not touch go on unchanged, to the handler installed before it or, when
// there is none, to the platform bridge. Nothing here runs while no assistive technology
// listens: Qt only calls the handler while accessibility is active.
#include <QString>

class QAccessibleEvent;
class QCmdWidget;
class QObject;
class QWidget;

class BusFilter
{
public:
    // Installs the handler (once per process) and the accessible interfaces of this
    // program's own widgets and announcements (AccessFactory).
    static void install();

    // A view of the output (console, reading pane): its own text events stay off the bus,
    // its caret, selection and scroll events too unless it has the focus.
    static void addQuietView(QWidget *view);

    // While one lives, the view's caret and selection events stay off the bus: the program
    // says what the caret reached itself (a screen reader would read one character of it, or
    // the line separator at its end).
    class CaretHush
    {
    public:
        explicit CaretHush(QObject *view);
        ~CaretHush();
        CaretHush(const CaretHush &) = delete;
        CaretHush &operator=(const CaretHush &) = delete;

    private:
        QObject *m_view;
    };

    // The command line may have turned into a password field or back: it is given its new
    // identity now, not at its next event (a screen reader walking the tree meanwhile would
    // find the old one with the new role).
    static void followRole(QCmdWidget *line);

    // What stands for any text of a field that hides its input.
    static const QString Mask;
    // The masked form of typed text: the mask, whatever its length; nothing for nothing.
    static QString masked(const QString &typed);

private:
    static void handle(QAccessibleEvent *event);
    static void forward(QAccessibleEvent *event);
};
