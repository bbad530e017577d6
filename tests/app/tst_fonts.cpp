// The embedded fonts answer to the family names the program asks for.

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>

// Registers both embedded fonts once, then checks for each data row that asking for a family by
// name ends at exactly the embedded file. Qt Test runs initTestCase first, so registered is filled
// before a row looks up its resource path.
class TestFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolvesToEmbeddedFace_data();
    void resolvesToEmbeddedFace();
    void logo();

private:
    QHash<QString, QStringList> registered; // resource path -> families it registered
};

void TestFonts::initTestCase()
{
    for (const char *path : {":/fonts/Consolas.ttf", ":/fonts/carolingia.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        // A negative id means that the font could not be loaded; failing here makes Qt Test skip
        // the tests that depend on it.
        QVERIFY2(id >= 0, path);
        registered.insert(QString::fromLatin1(path), QFontDatabase::applicationFontFamilies(id));
    }
}

void TestFonts::resolvesToEmbeddedFace_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("fixedPitch");
    QTest::addColumn<QString>("probeText"); // German text the face must cover

    QTest::newRow("console font") << ":/fonts/Consolas.ttf"
                                  << "Consolas" << true << "Ausrüstung ÄÖÜß {}[]|~";
    QTest::newRow("decorative font") << ":/fonts/carolingia.ttf"
                                     << "Carolingia" << false << "Skarvenn Kelvor";
}

void TestFonts::resolvesToEmbeddedFace()
{
    QFETCH(QString, resource);
    QFETCH(QString, family);
    QFETCH(bool, fixedPitch);
    QFETCH(QString, probeText);

    // Exactly one family per file. A path that was never registered yields an empty list and fails
    // here too.
    QCOMPARE(registered.value(resource), QStringList{family});

    QFont font(family, 13);
    font.setWeight(1);
    const QFontInfo info(font);
    QCOMPARE(info.family(), family);
    QCOMPARE(info.fixedPitch(), fixedPitch);

    // the face in use is the embedded file itself, not some system font of that name
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRawFont embedded(file.readAll(), 13);
    QVERIFY(embedded.isValid());
    QCOMPARE(embedded.familyName(), family);
    const QRawFont inUse = QRawFont::fromFont(font);
    QCOMPARE(inUse.familyName(), family);
    // The head table holds a checksum and timestamps of its font file, so equal bytes tell this
    // file from another one with the same family name.
    QCOMPARE(inUse.fontTable("head"), embedded.fontTable("head"));
    for (const QChar c : probeText)
        QVERIFY2(embedded.supportsCharacter(c), qPrintable(QString(c)));
}

void TestFonts::logo()
{
    const QImage logo(QStringLiteral(":/logo.png"));
    // An image that failed to load has size 0 x 0, so this catches a missing resource as well.
    QCOMPARE(logo.size(), QSize(1000, 1000));
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
