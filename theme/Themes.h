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

QString windowSheet(const Colors &c);
QString selectionSheet(const Colors &c);
QString menuBarSheet(const Colors &c);
QString checkBoxSheet(const Colors &c);
QString buttonSheet(const Colors &c);
QString thinBorderSheet(const Colors &c);
QString commandLineSheet(const Colors &c);
QString portBoxSheet(const Colors &c);
QString dialogFieldSheet(const Colors &c);
QString thickBorderSheet(const Colors &c);
// The reading pane: the console's thin border, so both views are equally wide, and the
// inverted selection colours of the fields.
QString readingPaneSheet(const Colors &c);
// The find bar: a border round its text field, which keeps the selection sheet every line
// edit of the main window has.
QString findBarSheet(const Colors &c);

} // namespace Theme
