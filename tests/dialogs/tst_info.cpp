// The about dialog: its form and texts, its fonts, closing, and its theme taken at every showing.

#include "dialogs/Info.h"
#include "tests/common/ConfigFile.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "tests/common/Child.h"

// Drives the real about dialog, mostly on screen: its fixed layout and texts, its fonts, the ways
// it closes and the keys it swallows. The font is registered once for the whole run and its id
// kept for the font test, while the configuration is reset before each test. Every test builds its
// own dialog on the stack, so closing has to hide the dialog and not delete it. The last test
// changes the stored theme between two showings of one dialog.
class TestInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void form();
    void versionLine();
    void fonts_data();
    void fonts();
    void escapeCloses();
    void closeButtonCloses_data();
    void closeButtonCloses();
    void otherKeysDoNothing_data();
    void otherKeysDoNothing();
    void themeFollowsChangeWhileHidden();

private:
    // Starts at -1, the value addApplicationFont returns on failure; fonts() uses the id to ask
    // which families the file brought.
    int carolingiaId = -1;
};

void TestInfo::initTestCase()
{
    carolingiaId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));
    QVERIFY(carolingiaId >= 0);
}

void TestInfo::init()
{
    ConfigFile::reset();
}

void TestInfo::form()
{
    Info dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("Info"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Info"));
    QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!dlg.windowIcon().isNull());
    QCOMPARE(dlg.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dlg.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dlg.size(), QSize(626, 736));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Compared again after showing, since that is when layouts are activated and could resize the
    // window.
    QCOMPARE(dlg.size(), QSize(626, 736));

    QCOMPARE(child<QLabel>(dlg, "lblTitle")->text(), QStringLiteral("Skarvenn Kelvor"));
    QCOMPARE(child<QLabel>(dlg, "lblTitle")->alignment(), Qt::AlignCenter);
    QCOMPARE(child<QLabel>(dlg, "lblC")->alignment(), Qt::AlignCenter);

    auto *logo = child<QLabel>(dlg, "lblLogo");
    QCOMPARE(logo->minimumSize(), QSize(500, 500));
    QCOMPARE(logo->maximumSize(), QSize(500, 500));
    const QPixmap pixmap = logo->pixmap(Qt::ReturnByValue);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(1000, 1000));
    // The picture is 1000 by 1000 and the label fixed at 500 by 500, so only scaling to half size
    // makes all of it visible.
    QVERIFY(logo->hasScaledContents());
    QCOMPARE(logo->text(), QString());

    auto *close = child<QPushButton>(dlg, "btnClose");
    QCOMPARE(close->text(), QStringLiteral("Schließen"));
    QCOMPARE(close->minimumSize(), QSize(225, 62));
    QCOMPARE(close->maximumSize(), QSize(225, 62));
    QCOMPARE(close->size(), QSize(225, 62));
    QCOMPARE(close->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(close->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(close->font().pointSize(), 11);
}

void TestInfo::versionLine()
{
    Info dlg;
    const QStringList lines = child<QLabel>(dlg, "lblC")->text().split(QLatin1Char('\n'));
    // Splitting first makes this a comparison with a whole line, so extra text before or after the
    // version fails. The expected line also names platform and build type, so it holds only for a
    // build that fills in these words.
    QVERIFY2(lines.contains(QStringLiteral("Version: 1.0.0 UNIX-amd64 Release")),
             qPrintable(lines.join(QLatin1Char('|'))));
    // The placeholders are all filled in.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QLatin1Char('%')), qPrintable(line));
    QVERIFY(lines.size() > 1); // credits above the version line
}

void TestInfo::fonts_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("title") << "lblTitle" << 26;
    QTest::newRow("credits") << "lblC" << 16;
}

void TestInfo::fonts()
{
    QFETCH(QString, label);
    QFETCH(int, pointSize);
    Info dlg;
    auto *w = dlg.findChild<QLabel *>(label);
    QVERIFY(w);
    const QFont font = w->font();
    // QLabel::font() gives back the font that was asked for, even when no such family is
    // installed. These comparisons alone therefore say nothing about the face that is drawn;
    // QFontInfo below reports the one really found.
    QCOMPARE(font.family(), QStringLiteral("Carolingia"));
    QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.weight(), 1);
    QVERIFY(!font.italic());
    // Resolves to the embedded face rather than to a fallback family.
    const QStringList embedded = QFontDatabase::applicationFontFamilies(carolingiaId);
    QVERIFY(embedded.contains(QFontInfo(font).family()));
}

void TestInfo::escapeCloses()
{
    Info dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Polls while events are processed, because the dialog need not be hidden by the time keyClick
    // returns.
    QTRY_VERIFY(!dlg.isVisible());
}

void TestInfo::closeButtonCloses_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse click") << false;
    QTest::newRow("Space on the focused button") << true;
}

void TestInfo::closeButtonCloses()
{
    QFETCH(bool, byKeyboard);
    Info dlg;
    // Becomes null if the dialog object is destroyed, so it can be checked before dlg is touched
    // again.
    QPointer<Info> alive(&dlg);
    const QString credits = child<QLabel>(dlg, "lblC")->text();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *close = child<QPushButton>(dlg, "btnClose");
    if (byKeyboard)
        QTest::keyClick(close, Qt::Key_Space);
    else
        QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!dlg.isVisible());
    // Hidden, not destroyed: it opens again unchanged.
    QVERIFY(alive);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(child<QLabel>(dlg, "lblC")->text(), credits);
}

void TestInfo::otherKeysDoNothing_data()
{
    QTest::addColumn<int>("key");
    // Return and Enter are the keys on which a QDialog clicks its default button; the letter and
    // F4 stand for keys without such a role.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("letter") << int(Qt::Key_X);
    QTest::newRow("F4") << int(Qt::Key_F4);
}

void TestInfo::otherKeysDoNothing()
{
    QFETCH(int, key);
    Info dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // With a default button the standard dialog handling would click it on Return.
    auto *close = child<QPushButton>(dlg, "btnClose");
    close->setDefault(true);
    QSignalSpy clicked(close, &QPushButton::clicked);

    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // A new key event counts as accepted. Ignoring it first means that isAccepted() below can only
    // be true if the event was accepted during delivery.
    press.ignore();
    // Delivered straight to the dialog, whichever widget has the focus. sendEvent returns after
    // the handling and does not take ownership, so the event can live on the stack and be examined
    // afterwards.
    QCoreApplication::sendEvent(&dlg, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &release);
    // Lets anything the keys may have queued, such as a delayed click or close, happen before the
    // checks.
    QCoreApplication::processEvents();

    QVERIFY(press.isAccepted()); // taken by the dialog, not passed on
    QVERIFY(dlg.isVisible());
    QCOMPARE(clicked.count(), 0);
}

void TestInfo::themeFollowsChangeWhileHidden()
{
    const QString darkWindow =
        QStringLiteral("background-color: rgb(58, 58, 58); color: rgb(235, 235, 235);");
    const QString lightWindow = QStringLiteral("background-color: rgb(235, 235, 235); color: rgb(0, 0, 0);");
    const QString lightButton = QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(0, 0, 0);} "
                                               "QPushButton:hover{background-color: rgb(0, 0, 0); "
                                               "color: rgb(235, 235, 235);}");
    Info dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // This test has stored no mode yet, and the dialog comes up dark.
    QCOMPARE(dlg.styleSheet(), darkWindow);
    dlg.close();
    QTRY_VERIFY(!dlg.isVisible());

    ConfigFile::writeMode(QStringLiteral("1"));
    QCOMPARE(dlg.styleSheet(), darkWindow); // nothing happens while hidden
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The same object now carries mode 1, so the number is read at each showing and not kept from
    // the first.
    QCOMPARE(dlg.styleSheet(), lightWindow);
    QCOMPARE(child<QPushButton>(dlg, "btnClose")->styleSheet(), lightButton);
}

QTEST_MAIN(TestInfo)
#include "tst_info.moc"
