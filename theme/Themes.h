#pragma once

// The four colour themes: their numbers as stored under "mode", their colours, and the style
// sheet templates that every window fills with them.

#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;

namespace Enums
{
Q_NAMESPACE
enum class Themes { dark = 0, light = 1, green = 2, bernstein = 3 };
Q_ENUM_NS(Themes)
} // namespace Enums

// The four colour themes and the style-sheet templates every window is coloured with.
namespace Theme
{

struct Colors {
    QString foreground;
    QString background;
};

// The colour pair of theme number `mode`; false (and `out` untouched) outside 0 to 3.
bool colors(int mode, Colors *out);

// The stored theme number: "mode" of group "User" as an integer (missing or non-numeric: 0).
int storedMode(QSettings *config);

// The colour pair of the stored theme, the one lookup behind every window's colours; false
// (and `out` untouched) when the stored number names no theme.
bool storedColors(QSettings *config, Colors *out);

// Every window's SetMode: its SetColors with the stored theme's pair, or nothing for a number
// that names no theme (the window keeps the sheets it has).
template <typename Window>
void applyStored(QSettings *config, Window *window, void (Window::*setColors)(QString, QString))
{
    Colors c;
    if (storedColors(config, &c))
        (window->*setColors)(c.foreground, c.background);
}

// The names shown in the settings dialog's theme choice, in the order of Enums::Themes.
QStringList names();

// The style sheets every window is coloured with, each a fixed template filled with the
// theme's colours.
enum class Sheet {
    Window,      // the window itself, inherited by every widget in it: background and text
    Selection,   // menus and line edits: the selection inverted
    MenuBar,     // the menu bar's selected and pressed entry inverted
    CheckBox,    // the indicator's border, filled when checked
    Button,      // a border, inverted while hovered
    ThinBorder,  // a 1-pixel border (console, address field)
    CommandLine, // the command line: its 24-pixel font, a border, the selection inverted
    PortBox,     // a 1-pixel border, the selection inverted
    DialogField, // the dialogs' fields: a 2-pixel border, the selection inverted
    ThickBorder, // a 2-pixel border (the dialogs' choice boxes)
    // The reading pane: the console's thin border, so both views are equally wide, and the
    // inverted selection colours of the fields.
    ReadingPane,
    // The find bar: a border round its text field, which keeps the selection sheet every line
    // edit of the main window has.
    FindBar,
};

QString sheet(Sheet which, const Colors &c);

} // namespace Theme
