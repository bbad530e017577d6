// The main window's colours: which style sheet ends up on which widget for each theme.

#include "tests/common/ConfigFile.h"
#include "tests/common/SilentNewsServer.h"

#include "config/Config.h"
#include "mainwindow/Kelvor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace
{

// The templates as the player's windows must carry them; %1/%2 filled positionally.
const QString WindowTpl = QStringLiteral("background-color: %1; color: %2;");
// Callers pass the text colour first and the window colour second, so a selection shows the theme
// inverted. The same sheet is expected on the menus and on the edit fields inside the combo box
// and the spin box.
const QString SelectionTpl = QStringLiteral("selection-background-color: %1; selection-color: %2;");
const QString MenuBarTpl = QStringLiteral("QMenuBar::item:selected{background: %1; color: %2;} "
                                          "QMenuBar::item:pressed{background: %1; color: %2;}");
const QString CheckBoxTpl = QStringLiteral("QCheckBox::indicator{border: 1px solid; border-color: %1;} "
                                           "QCheckBox::indicator:checked{background-color: %1;}");
const QString ButtonTpl = QStringLiteral("QPushButton{border: 2px solid; border-color: %1;} "
                                         "QPushButton:hover{background-color: %1; color: %2;}");
const QString ThinBorderTpl = QStringLiteral("border: 1px solid; border-color: %1;");
const QString CommandLineTpl = QStringLiteral("font-size: 24px; border: 1px solid; border-color: %1; "
                                              "selection-background-color: %1; selection-color: %2;");
const QString PortBoxTpl = QStringLiteral("border: 1px solid; border-color: %1; "
                                          "selection-background-color: %1; selection-color: %2;");

// Pass b only for templates that contain %2. Left out, it stays a null QString and the second
// arg() is skipped, as Qt would otherwise warn about a missing marker.
QString fill(const QString &tpl, const QString &a, const QString &b = QString())
{
    // arg() replaces every copy of the lowest marker, so one call fills both %1 in ButtonTpl and
    // the next call fills %2.
    return b.isNull() ? tpl.arg(a) : tpl.arg(a).arg(b);
}

} // namespace

// Each row writes a theme into the config, builds a fresh window and compares style sheets as
// exact strings, so even a changed blank in a sheet fails the test.
class TestMenusTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SilentNewsServer::silenceNews(); }
    // QTest calls init() before every data row, not once per test function, so a mode written by
    // one row is reset before the next.
    void init() { ConfigFile::reset(); }

    void themedWindow_data();
    void themedWindow();
    void unknownThemeLeavesDefaultLook();
};

void TestMenusTheme::themedWindow_data()
{
    // A null QString stands for the missing key, which is different from a key with some text in
    // it.
    QTest::addColumn<QString>("mode"); // null: key removed
    QTest::addColumn<QString>("fg");
    QTest::addColumn<QString>("bg");

    const QString darkFg = QStringLiteral("rgb(235, 235, 235)");
    const QString darkBg = QStringLiteral("rgb(58, 58, 58)");
    QTest::newRow("0 dark") << QStringLiteral("0") << darkFg << darkBg;
    QTest::newRow("1 light") << QStringLiteral("1") << QStringLiteral("rgb(0, 0, 0)")
                             << QStringLiteral("rgb(235, 235, 235)");
    QTest::newRow("2 green") << QStringLiteral("2") << QStringLiteral("rgb(127, 255, 127)")
                             << QStringLiteral("rgb(0, 0, 0)");
    QTest::newRow("3 bernstein") << QStringLiteral("3") << QStringLiteral("rgb(238, 160, 64)")
                                 << QStringLiteral("rgb(0, 0, 0)");
    // The mode counts as a number, so a word gives the same colours as 0.
    QTest::newRow("not a number reads as dark") << QStringLiteral("hell") << darkFg << darkBg;
    QTest::newRow("missing key reads as dark") << QString() << darkFg << darkBg;
}

void TestMenusTheme::themedWindow()
{
    QFETCH(QString, mode);
    QFETCH(QString, fg);
    QFETCH(QString, bg);

    // The settings object must be gone before the window is built: QSettings writes pending
    // changes when destroyed, and the unique_ptr ends with this block.
    if (mode.isNull()) {
        std::unique_ptr<QSettings> config(Config::open());
        config->remove(QStringLiteral("User/mode"));
    } else {
        ConfigFile::writeMode(mode);
    }
    Kelvor w;

    // The window takes bg as %1 and fg as %2. The sheets below take them the other way round.
    QCOMPARE(w.styleSheet(), fill(WindowTpl, bg, fg));

    const QStringList menus{QStringLiteral("menuDatei"), QStringLiteral("menuHelp"),
                            QStringLiteral("menuHilfe")};
    // The named lookups prove that these menus exist. The loop over findChildren() further down
    // would also pass if it found none.
    for (const QString &name : menus) {
        auto *menu = w.findChild<QMenu *>(name);
        QVERIFY2(menu, qPrintable(name));
        QCOMPARE(menu->styleSheet(), fill(SelectionTpl, fg, bg));
    }
    // This catches menus that are not in the list above, so a newly added menu without the theme's
    // sheet fails here.
    for (QMenu *menu : w.findChildren<QMenu *>())
        QCOMPARE(menu->styleSheet(), fill(SelectionTpl, fg, bg));
    QCOMPARE(w.findChild<QMenuBar *>(QStringLiteral("menuBar"))->styleSheet(), fill(MenuBarTpl, fg, bg));

    const QStringList boxes{QStringLiteral("cbTLS"), QStringLiteral("cbAutologin"), QStringLiteral("cbLog")};
    for (const QString &name : boxes) {
        auto *box = w.findChild<QCheckBox *>(name);
        QVERIFY2(box, qPrintable(name));
        QCOMPARE(box->styleSheet(), fill(CheckBoxTpl, fg));
    }

    QStringList buttons{QStringLiteral("btConnect"), QStringLiteral("btnClose")};
    // Builds the names btn1 to btn10.
    for (int n = 1; n <= 10; ++n)
        buttons << QStringLiteral("btn%1").arg(n);
    for (const QString &name : buttons) {
        auto *button = w.findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->styleSheet(), fill(ButtonTpl, fg, bg));
    }
    for (QPushButton *button : w.findChildren<QPushButton *>())
        QCOMPARE(button->styleSheet(), fill(ButtonTpl, fg, bg));

    QCOMPARE(w.findChild<QTextBrowser *>(QStringLiteral("txtConsole"))->styleSheet(),
             fill(ThinBorderTpl, fg));

    auto *cmd = w.findChild<QComboBox *>(QStringLiteral("cbCmd"));
    QCOMPARE(cmd->styleSheet(), fill(CommandLineTpl, fg, bg));
    // lineEdit() is null unless the combo box is editable, so this check must come before the next
    // line uses the pointer.
    QVERIFY(cmd->lineEdit());
    QCOMPARE(cmd->lineEdit()->styleSheet(), fill(SelectionTpl, fg, bg));

    // The address field keeps only its border: its selection colours are the toolkit's.
    auto *addr = w.findChild<QLineEdit *>(QStringLiteral("txtAddr"));
    QCOMPARE(addr->styleSheet(), fill(ThinBorderTpl, fg));

    auto *port = w.findChild<QSpinBox *>(QStringLiteral("sbPort"));
    QCOMPARE(port->styleSheet(), fill(PortBoxTpl, fg, bg));
    // The spin box gives no public access to its edit field, so it is looked up by type among the
    // children.
    auto *portEdit = port->findChild<QLineEdit *>();
    QVERIFY(portEdit);
    QCOMPARE(portEdit->styleSheet(), fill(SelectionTpl, fg, bg));

    // The find bar's field has a theme sheet of its own, checked with the find bar.
    for (QLineEdit *edit : w.findChildren<QLineEdit *>()) {
        // The address field is skipped by pointer and the find field by name. The inner fields of
        // the combo box and the spin box are covered here once more.
        if (edit != addr && edit->objectName() != QLatin1String("leFind"))
            QCOMPARE(edit->styleSheet(), fill(SelectionTpl, fg, bg));
    }
}

// A theme number the program does not know changes nothing, so a fresh window keeps the
// toolkit's look: no sheet anywhere.
void TestMenusTheme::unknownThemeLeavesDefaultLook()
{
    // The numbers with colours of their own are 0 to 3, so 7 lies outside them.
    ConfigFile::writeMode(QStringLiteral("7"));
    Kelvor w;
    QCOMPARE(w.styleSheet(), QString());
    for (QWidget *child : w.findChildren<QWidget *>())
        QVERIFY2(child->styleSheet().isEmpty(), qPrintable(child->objectName()));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestMenusTheme)
#include "tst_menus_theme.moc"
