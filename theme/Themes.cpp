#include "theme/Themes.h"

#include "config/Config.h"

#include <QSettings>

#include <array>

namespace Theme
{

namespace
{

struct Row {
    const char *name; // as shown in the settings dialog's theme choice (UTF-8)
    const char *foreground;
    const char *background;
};

// Indexed by Enums::Themes. Colours stay strings in style-sheet syntax; nothing parses them.
const std::array<Row, 4> &table()
{
    static const std::array<Row, 4> rows = {{
        {"Darkmode", "rgb(235, 235, 235)", "rgb(58, 58, 58)"},
        {"Lightmode", "rgb(0, 0, 0)", "rgb(235, 235, 235)"},
        {"grün monochrom", "rgb(127, 255, 127)", "rgb(0, 0, 0)"},
        {"bernstein", "rgb(238, 160, 64)", "rgb(0, 0, 0)"},
    }};
    return rows;
}

QString fill(const char *sheet, const QString &first)
{
    return QString::fromLatin1(sheet).arg(first);
}

QString fill(const char *sheet, const QString &first, const QString &second)
{
    // Two separate substitutions, as the templates are written: the first colour replaces
    // every "%1", the second every "%2". A colour never contains '%', so the first
    // substitution cannot create a placeholder for the second.
    return QString::fromLatin1(sheet).arg(first).arg(second);
}

} // namespace

bool colors(int mode, Colors *out)
{
    if (mode < 0 || mode >= int(table().size()) || !out)
        return false;
    const Row &row = table()[std::size_t(mode)];
    out->foreground = QString::fromLatin1(row.foreground);
    out->background = QString::fromLatin1(row.background);
    return true;
}

int storedMode(QSettings *config)
{
    if (!config)
        return 0;
    // A missing or non-numeric value reads as 0, which selects the dark theme.
    return Config::number(config, Config::userKey(Config::Mode));
}

bool storedColors(QSettings *config, Colors *out)
{
    return colors(storedMode(config), out);
}

QStringList names()
{
    QStringList list;
    for (const Row &row : table())
        list << QString::fromUtf8(row.name);
    return list;
}

QString windowSheet(const Colors &c)
{
    return fill("background-color: %1; color: %2;", c.background, c.foreground);
}

QString selectionSheet(const Colors &c)
{
    return fill("selection-background-color: %1; selection-color: %2;", c.foreground, c.background);
}

QString menuBarSheet(const Colors &c)
{
    return fill("QMenuBar::item:selected{background: %1; color: %2;} "
                "QMenuBar::item:pressed{background: %1; color: %2;}",
                c.foreground, c.background);
}

QString checkBoxSheet(const Colors &c)
{
    return fill("QCheckBox::indicator{border: 1px solid; border-color: %1;} "
                "QCheckBox::indicator:checked{background-color: %1;}",
                c.foreground);
}

QString buttonSheet(const Colors &c)
{
    return fill("QPushButton{border: 2px solid; border-color: %1;} "
                "QPushButton:hover{background-color: %1; color: %2;}",
                c.foreground, c.background);
}

QString thinBorderSheet(const Colors &c)
{
    return fill("border: 1px solid; border-color: %1;", c.foreground);
}

QString commandLineSheet(const Colors &c)
{
    return fill("font-size: 24px; border: 1px solid; border-color: %1; "
                "selection-background-color: %1; selection-color: %2;",
                c.foreground, c.background);
}

QString portBoxSheet(const Colors &c)
{
    return fill("border: 1px solid; border-color: %1; selection-background-color: %1; "
                "selection-color: %2;",
                c.foreground, c.background);
}

QString dialogFieldSheet(const Colors &c)
{
    return fill("border: 2px solid; border-color: %1; selection-background-color: %1; "
                "selection-color: %2;",
                c.foreground, c.background);
}

QString thickBorderSheet(const Colors &c)
{
    return fill("border: 2px solid; border-color: %1;", c.foreground);
}

QString readingPaneSheet(const Colors &c)
{
    return fill("border: 1px solid; border-color: %1; selection-background-color: %1; "
                "selection-color: %2;",
                c.foreground, c.background);
}

QString findBarSheet(const Colors &c)
{
    return fill("QLineEdit{border: 1px solid; border-color: %1;}", c.foreground);
}

} // namespace Theme
