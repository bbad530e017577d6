#include "theme/Themes.h"

#include "config/Config.h"

#include <QSettings>

#include <array>
#include <iterator>

namespace Theme
{

namespace
{

// The pointers refer to string literals, so a row owns nothing and stays valid for the whole run.
struct Row {
    const char *name; // as shown in the settings dialog's theme choice (UTF-8)
    const char *foreground;
    const char *background;
};

// Indexed by Enums::Themes. Colours stay strings in style-sheet syntax; nothing parses them.
const std::array<Row, 4> &table()
{
    // The position is the number kept in the settings. Reordering the rows would give users a
    // different theme from the one they chose.
    static const std::array<Row, 4> rows = {{
        {"Darkmode", "rgb(235, 235, 235)", "rgb(58, 58, 58)"},
        {"Lightmode", "rgb(0, 0, 0)", "rgb(235, 235, 235)"},
        {"grün monochrom", "rgb(127, 255, 127)", "rgb(0, 0, 0)"},
        {"bernstein", "rgb(238, 160, 64)", "rgb(0, 0, 0)"},
    }};
    return rows;
}

// Which colour of the pair fills a placeholder.
enum class Fill { Foreground, Background, Nothing };

struct Template {
    Sheet sheet;
    const char *text; // "%1" and "%2" are the placeholders
    Fill first;
    Fill second;
};

// Indexed by Sheet.
constexpr Template templates[] = {
    {Sheet::Window, "background-color: %1; color: %2;", Fill::Background, Fill::Foreground},
    {Sheet::Selection, "selection-background-color: %1; selection-color: %2;", Fill::Foreground,
     Fill::Background},
    {Sheet::MenuBar,
     "QMenuBar::item:selected{background: %1; color: %2;} "
     "QMenuBar::item:pressed{background: %1; color: %2;}",
     Fill::Foreground, Fill::Background},
    {Sheet::CheckBox,
     "QCheckBox::indicator{border: 1px solid; border-color: %1;} "
     "QCheckBox::indicator:checked{background-color: %1;}",
     Fill::Foreground, Fill::Nothing},
    {Sheet::Button,
     "QPushButton{border: 2px solid; border-color: %1;} "
     "QPushButton:hover{background-color: %1; color: %2;}",
     Fill::Foreground, Fill::Background},
    {Sheet::ThinBorder, "border: 1px solid; border-color: %1;", Fill::Foreground, Fill::Nothing},
    {Sheet::CommandLine,
     "font-size: 24px; border: 1px solid; border-color: %1; "
     "selection-background-color: %1; selection-color: %2;",
     Fill::Foreground, Fill::Background},
    {Sheet::PortBox,
     "border: 1px solid; border-color: %1; selection-background-color: %1; selection-color: %2;",
     Fill::Foreground, Fill::Background},
    {Sheet::DialogField,
     "border: 2px solid; border-color: %1; selection-background-color: %1; selection-color: %2;",
     Fill::Foreground, Fill::Background},
    {Sheet::ThickBorder, "border: 2px solid; border-color: %1;", Fill::Foreground, Fill::Nothing},
    {Sheet::ReadingPane,
     "border: 1px solid; border-color: %1; selection-background-color: %1; selection-color: %2;",
     Fill::Foreground, Fill::Background},
    {Sheet::FindBar, "QLineEdit{border: 1px solid; border-color: %1;}", Fill::Foreground, Fill::Nothing},
};

constexpr bool inOrder()
{
    for (std::size_t i = 0; i < std::size(templates); ++i) {
        if (std::size_t(templates[i].sheet) != i)
            return false;
    }
    return true;
}
static_assert(inOrder(), "the templates are indexed by Sheet");

QString colour(Fill which, const Colors &c)
{
    return which == Fill::Foreground ? c.foreground : c.background;
}

} // namespace

bool colors(int mode, Colors *out)
{
    // Everything is checked before the first write, which is what keeps out untouched on failure.
    // With four rows, 3 is the last valid number, and 4 or -1 is refused.
    if (mode < 0 || mode >= int(table().size()) || !out)
        return false;
    const Row &row = table()[std::size_t(mode)];
    out->foreground = QString::fromLatin1(row.foreground);
    out->background = QString::fromLatin1(row.background);
    return true;
}

int storedMode(QSettings *config)
{
    // Without settings the result is the dark theme, the same as for a missing value.
    if (!config)
        return 0;
    // A missing or non-numeric value reads as 0, which selects the dark theme.
    return Config::number(config, Config::userKey(Config::Mode));
}

bool storedColors(QSettings *config, Colors *out)
{
    // storedMode() does not check the range, colors() does: a stored 7 comes back from the first
    // as 7 and makes the second return false.
    return colors(storedMode(config), out);
}

QStringList names()
{
    QStringList list;
    for (const Row &row : table())
        list << QString::fromUtf8(row.name);
    // Read as UTF-8, unlike the colours, because one name contains an umlaut.
    return list;
}

QString sheet(Sheet which, const Colors &c)
{
    const Template &t = templates[std::size_t(which)];
    // Two separate substitutions, as the templates are written: the first colour replaces
    // every "%1", the second every "%2". A colour never contains '%', so the first
    // substitution cannot create a placeholder for the second.
    QString text = QString::fromLatin1(t.text).arg(colour(t.first, c));
    if (t.second != Fill::Nothing)
        text = text.arg(colour(t.second, c));
    return text;
}

} // namespace Theme
