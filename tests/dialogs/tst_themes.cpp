// The theme table and the style-sheet templates, checked against the texts written out here
// character for character, independently of how the program fills them in.

#include "config/Config.h"
#include "theme/Themes.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace
{

// Ties one template of the program to the text it must produce. `name` only labels the test rows,
// `sheet` is what Theme::sheet() is asked for, and `text` still holds the place marks.
struct Template {
    const char *name;
    Theme::Sheet sheet;
    const char *text;
    // Which colour replaces "%1" and "%2": 'f' foreground, 'b' background, 0 none.
    char first;
    // 0 belongs to a text without "%2"; sheets_data() then skips that replacement.
    char second;
};

// A row travels to sheets() as its index in this array, so entries may be reordered freely as long
// as both functions read the same array. Window is the only entry that puts the background into
// "%1"; the others start with the foreground.
const Template templates[] = {
    {"window", Theme::Sheet::Window, "background-color: %1; color: %2;", 'b', 'f'},
    {"selection", Theme::Sheet::Selection, "selection-background-color: %1; selection-color: %2;", 'f', 'b'},
    {"menu bar", Theme::Sheet::MenuBar,
     "QMenuBar::item:selected{background: %1; color: %2;} QMenuBar::item:pressed{background: %1; color: "
     "%2;}",
     'f', 'b'},
    {"check box", Theme::Sheet::CheckBox,
     "QCheckBox::indicator{border: 1px solid; border-color: %1;} "
     "QCheckBox::indicator:checked{background-color: %1;}",
     'f', 0},
    {"button", Theme::Sheet::Button,
     "QPushButton{border: 2px solid; border-color: %1;} QPushButton:hover{background-color: %1; color: %2;}",
     'f', 'b'},
    {"thin border", Theme::Sheet::ThinBorder, "border: 1px solid; border-color: %1;", 'f', 0},
    {"command line", Theme::Sheet::CommandLine,
     "font-size: 24px; border: 1px solid; border-color: %1; selection-background-color: %1; "
     "selection-color: %2;",
     'f', 'b'},
    {"port box", Theme::Sheet::PortBox,
     "border: 1px solid; border-color: %1; selection-background-color: %1; selection-color: %2;", 'f', 'b'},
    {"dialog field", Theme::Sheet::DialogField,
     "border: 2px solid; border-color: %1; selection-background-color: %1; selection-color: %2;", 'f', 'b'},
    {"thick border", Theme::Sheet::ThickBorder, "border: 2px solid; border-color: %1;", 'f', 0},
    {"reading pane", Theme::Sheet::ReadingPane,
     "border: 1px solid; border-color: %1; selection-background-color: %1; selection-color: %2;", 'f', 'b'},
    {"find bar", Theme::Sheet::FindBar, "QLineEdit{border: 1px solid; border-color: %1;}", 'f', 0},
};

struct Row {
    int mode;
    const char *enumerator;
    const char *name;
    const char *foreground;
    const char *background;
};

// The order must follow the declaration order of the enum, because enumeratorNames() compares
// entry i with the enum's key i.
const Row themes[] = {
    {0, "dark", "Darkmode", "rgb(235, 235, 235)", "rgb(58, 58, 58)"},
    {1, "light", "Lightmode", "rgb(0, 0, 0)", "rgb(235, 235, 235)"},
    {2, "green", "grün monochrom", "rgb(127, 255, 127)", "rgb(0, 0, 0)"},
    {3, "bernstein", "bernstein", "rgb(238, 160, 64)", "rgb(0, 0, 0)"},
};

// Whatever is not 'f' yields the background, 0 included, so callers have to test for 0 first.
QString colour(char which, const Row &row)
{
    return QString::fromLatin1(which == 'f' ? row.foreground : row.background);
}

} // namespace

class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void colorTable_data();
    void colorTable();
    void colorsOutsideTable_data();
    void colorsOutsideTable();
    void names();
    void sheets_data();
    void sheets();
    void storedMode_data();
    void storedMode();
    void enumeratorNames();
};

void TestThemes::initTestCase()
{
    // The tests start without a stored configuration. A missing file only makes remove() return
    // false, which is ignored here.
    QFile::remove(Config::filePath());
}

void TestThemes::colorTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    // Rows are named after the enumerator, so a failure reads "colorTable(green)" rather than a
    // number.
    for (const Row &row : themes)
        QTest::newRow(row.enumerator)
            << row.mode << QString::fromLatin1(row.foreground) << QString::fromLatin1(row.background);
}

void TestThemes::colorTable()
{
    QFETCH(int, mode);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    Theme::Colors c;
    // QVERIFY returns from the function on failure, so the comparisons below run only on colours
    // that were filled in.
    QVERIFY(Theme::colors(mode, &c));
    QCOMPARE(c.foreground, foreground);
    QCOMPARE(c.background, background);
}

// The table covers 0 to 3. -1 and 4 are its direct neighbours, 7 is a value storedMode() hands
// through unchanged, and the two int limits catch a range check that overflows.
void TestThemes::colorsOutsideTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("-1") << -1;
    QTest::newRow("4") << 4;
    QTest::newRow("7") << 7;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max();
}

void TestThemes::colorsOutsideTable()
{
    QFETCH(int, mode);
    // Recognisable texts stand in the structure beforehand, so that a refused mode can be shown to
    // leave both fields untouched.
    Theme::Colors c{QStringLiteral("keep fg"), QStringLiteral("keep bg")};
    QVERIFY(!Theme::colors(mode, &c));
    QCOMPARE(c.foreground, QStringLiteral("keep fg"));
    QCOMPARE(c.background, QStringLiteral("keep bg"));
}

void TestThemes::names()
{
    // The position in the list is the mode number: "grün monochrom" at index 2 belongs to mode 2.
    const QStringList expected = {QStringLiteral("Darkmode"), QStringLiteral("Lightmode"),
                                  QStringLiteral("grün monochrom"), QStringLiteral("bernstein")};
    QCOMPARE(Theme::names(), expected);
}

void TestThemes::sheets_data()
{
    QTest::addColumn<int>("templateIndex");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    // Each template meets each theme: 12 templates times 4 themes give 48 rows.
    for (int t = 0; t < int(std::size(templates)); ++t) {
        for (const Row &row : themes) {
            // Plain text replacement, not the program's own substitution.
            QString expected = QString::fromLatin1(templates[t].text);
            // QString::replace() changes every occurrence, which matters for texts that use a mark
            // twice, such as the check box with its border and its checked background.
            if (templates[t].first)
                expected.replace(QStringLiteral("%1"), colour(templates[t].first, row));
            if (templates[t].second)
                expected.replace(QStringLiteral("%2"), colour(templates[t].second, row));
            // The row "window/dark", for example, expects "background-color: rgb(58, 58, 58);
            // color: rgb(235, 235, 235);".
            QTest::addRow("%s/%s", templates[t].name, row.enumerator) << t << row.mode << expected;
        }
    }
}

void TestThemes::sheets()
{
    QFETCH(int, templateIndex);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    Theme::Colors c;
    QVERIFY(Theme::colors(mode, &c));
    // The comparison is exact, so a changed space or semicolon in a template fails here too.
    QCOMPARE(Theme::sheet(templates[templateIndex].sheet, c), expected);
}

// `stored` counts only when `present` is true. The last two rows fix that reading does not clamp:
// 7 and -1 come back as they are, and it is Theme::colors() that refuses them.
void TestThemes::storedMode_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing key reads as dark") << false << QString() << 0;
    QTest::newRow("empty value reads as dark") << true << QString() << 0;
    QTest::newRow("light") << true << QStringLiteral("1") << 1;
    QTest::newRow("bernstein") << true << QStringLiteral("3") << 3;
    QTest::newRow("non-numeric reads as dark") << true << QStringLiteral("abc") << 0;
    QTest::newRow("trailing garbage reads as dark") << true << QStringLiteral("2x") << 0;
    QTest::newRow("out of range above is kept") << true << QStringLiteral("7") << 7;
    QTest::newRow("out of range below is kept") << true << QStringLiteral("-1") << -1;
}

void TestThemes::storedMode()
{
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(int, expected);

    {
        // The inner block destroys the writer before the file is opened again; the QSettings
        // destructor writes out pending changes.
        std::unique_ptr<QSettings> writer(Config::open());
        writer->beginGroup(QString::fromLatin1(Config::GroupUser));
        // The rows share one configuration file, so the key is removed explicitly instead of
        // relying on no earlier row having set it.
        if (present)
            writer->setValue(QString::fromLatin1(Config::Mode), stored);
        else
            writer->remove(QString::fromLatin1(Config::Mode));
        writer->endGroup();
    }

    std::unique_ptr<QSettings> config(Config::open());
    QCOMPARE(Theme::storedMode(config.get()), expected);
    // The read leaves the settings object at the top level, as every access must.
    QCOMPARE(config->group(), QString());
}

void TestThemes::enumeratorNames()
{
    // fromType() needs the enum to be registered with Qt's meta-object system, and isScoped()
    // below holds only for an `enum class`.
    const QMetaEnum e = QMetaEnum::fromType<Enums::Themes>();
    QVERIFY(e.isValid());
    QVERIFY(e.isScoped());
    QCOMPARE(QByteArray(e.name()), QByteArray("Themes"));
    QCOMPARE(QByteArray(e.scope()), QByteArray("Enums"));
    QCOMPARE(e.keyCount(), int(std::size(themes)));
    // Checks both directions, from index to key and value and from key text to value, so that
    // neither a renamed nor a renumbered enumerator goes unnoticed.
    for (int i = 0; i < e.keyCount(); ++i) {
        QCOMPARE(QByteArray(e.key(i)), QByteArray(themes[i].enumerator));
        QCOMPARE(e.value(i), themes[i].mode);
        QCOMPARE(e.keyToValue(themes[i].enumerator), themes[i].mode);
    }
    // Names the last enumerator in code, so that its spelling and number are pinned without going
    // through the meta-object.
    QCOMPARE(int(Enums::Themes::bernstein), 3);
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestThemes)
#include "tst_themes.moc"
