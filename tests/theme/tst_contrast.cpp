// Readable colours: the WCAG luminance and ratio against published figures, and all sixteen
// console colours on all four themes with the switch on, against a table of which of them lack
// contrast there.

#include "ansi/AnsiColours.h"
#include "theme/Contrast.h"
#include "theme/Themes.h"

#include <QTest>

#include <cmath>
#include <set>

namespace
{

QString hex(unsigned int rgb)
{
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

int part(unsigned int rgb, int i)
{
    return int((rgb >> (16 - 8 * i)) & 0xffu);
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void luminance_data();
    void luminance();
    void ratio_data();
    void ratio();
    void parseRgb_data();
    void parseRgb();
    void everyColourOnEveryTheme_data();
    void everyColourOnEveryTheme();
    void darkSideColourCrossesTheBackground();
    void unknownTheme();
    void unreachableMinimum();
    void shownColour();
};

void TestContrast::luminance_data()
{
    QTest::addColumn<unsigned int>("rgb");
    QTest::addColumn<double>("expected");
    QTest::newRow("black") << 0x000000u << 0.0;
    QTest::newRow("white") << 0xffffffu << 1.0;
    QTest::newRow("pure red") << 0xff0000u << 0.2126;
    QTest::newRow("pure green") << 0x00ff00u << 0.7152;
    QTest::newRow("pure blue") << 0x0000ffu << 0.0722;
    // The dark theme's background, rgb(58, 58, 58).
    QTest::newRow("dark theme background") << 0x3a3a3au << 0.04231;
}

void TestContrast::luminance()
{
    QFETCH(unsigned int, rgb);
    QFETCH(double, expected);
    QVERIFY2(std::abs(Contrast::relativeLuminance(rgb) - expected) < 5e-5,
             qPrintable(QString::number(Contrast::relativeLuminance(rgb), 'f', 6)));
}

void TestContrast::ratio_data()
{
    QTest::addColumn<unsigned int>("a");
    QTest::addColumn<unsigned int>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("black on white") << 0x000000u << 0xffffffu << 21.0;
    QTest::newRow("the same colour") << 0x3a3a3au << 0x3a3a3au << 1.0;
    QTest::newRow("order does not matter") << 0xffffffu << 0x000000u << 21.0;
    // The grey of the web's usual examples: 777777 just fails 4.5:1 on white, 767676 passes.
    QTest::newRow("777777 on white") << 0x777777u << 0xffffffu << 4.48;
    QTest::newRow("767676 on white") << 0x767676u << 0xffffffu << 4.54;
    QTest::newRow("dark blue on the dark theme") << 0x0000bbu << 0x3a3a3au << 1.07;
    QTest::newRow("light cyan on the light theme") << 0x55ffffu << 0xebebebu << 1.03;
}

void TestContrast::ratio()
{
    QFETCH(unsigned int, a);
    QFETCH(unsigned int, b);
    QFETCH(double, expected);
    QVERIFY2(std::abs(Contrast::ratio(a, b) - expected) < 0.005,
             qPrintable(QString::number(Contrast::ratio(a, b))));
}

void TestContrast::parseRgb_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<unsigned int>("rgb");
    for (int mode = 0; mode < 4; ++mode) {
        Theme::Colors c;
        QVERIFY(Theme::colors(mode, &c));
        QTest::addRow("theme %d background %s", mode, qPrintable(c.background)) << c.background << true
                                                                                << (mode == 0   ? 0x3a3a3au
                                                                                    : mode == 1 ? 0xebebebu
                                                                                                : 0x000000u);
    }
    QTest::newRow("a foreground") << "rgb(238, 160, 64)" << true << 0xeea040u;
    QTest::newRow("without blanks") << "rgb(1,2,3)" << true << 0x010203u;
    QTest::newRow("a part above 255") << "rgb(256, 0, 0)" << false << 0u;
    QTest::newRow("two parts") << "rgb(1, 2)" << false << 0u;
    QTest::newRow("hex notation") << "#3a3a3a" << false << 0u;
    QTest::newRow("with alpha") << "rgba(1, 2, 3, 4)" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("trailing rubbish") << "rgb(1, 2, 3) x" << false << 0u;
}

void TestContrast::parseRgb()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(unsigned int, rgb);
    unsigned int out = 0xdeadbeu;
    QCOMPARE(Contrast::parseRgb(text, &out), ok);
    QCOMPARE(out, ok ? rgb : 0xdeadbeu);
}

void TestContrast::everyColourOnEveryTheme_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("lacking");

    // Which of the sixteen lack 4.5:1 on each theme's background, worked out by hand from
    // the WCAG formula: dark blue on the dark theme at 1.07:1, yellow (1.72) and light cyan
    // (1.03) on the light one, black on black (1.0) on the two monochrome ones.
    const std::set<int> lacking[4] = {
        {0, 1, 2, 4, 5, 8, 9, 12, 13},
        {2, 3, 6, 7, 9, 10, 11, 12, 13, 14, 15},
        {0, 1, 4, 5, 8, 12},
        {0, 1, 4, 5, 8, 12},
    };
    const char *const themes[4] = {"dark", "light", "green", "bernstein"};
    for (int mode = 0; mode < 4; ++mode)
        for (int index = 0; index < AnsiColours::Count; ++index)
            QTest::addRow("%s %s", themes[mode], qPrintable(AnsiColours::name(index)))
                << mode << index << (lacking[mode].count(index) > 0);
}

void TestContrast::everyColourOnEveryTheme()
{
    QFETCH(int, mode);
    QFETCH(int, index);
    QFETCH(bool, lacking);

    unsigned int background = 0;
    QVERIFY(Contrast::themeBackground(mode, &background));
    Contrast::Palette palette{};
    QVERIFY(Contrast::readablePalette(mode, &palette));
    const unsigned int original = AnsiColours::rgb(index);
    const unsigned int shown = palette[std::size_t(index)];
    const QString what = hex(original) + QStringLiteral(" -> ") + hex(shown) + QStringLiteral(" on ") +
                         hex(background) + QStringLiteral(": ") +
                         QString::number(Contrast::ratio(shown, background));

    QCOMPARE(Contrast::ratio(original, background) < Contrast::MinimumRatio, lacking);
    QVERIFY2(Contrast::ratio(shown, background) >= Contrast::MinimumRatio, qPrintable(what));
    if (!lacking) {
        // The palette stays as it is where it is readable.
        QCOMPARE(hex(shown), hex(original));
        return;
    }
    QVERIFY2(shown != original, qPrintable(what));
    // Lifted just far enough, not to white or black.
    QVERIFY2(Contrast::ratio(shown, background) < Contrast::MinimumRatio + 0.2, qPrintable(what));
    // On the way towards white (dark backgrounds) or black (the light theme): every part moves
    // that way, and the order of the parts (the hue) stays.
    const bool towardsWhite = mode != 1;
    for (int i = 0; i < 3; ++i) {
        if (towardsWhite)
            QVERIFY2(part(shown, i) >= part(original, i), qPrintable(what));
        else
            QVERIFY2(part(shown, i) <= part(original, i), qPrintable(what));
        for (int j = 0; j < 3; ++j)
            if (part(original, i) > part(original, j))
                QVERIFY2(part(shown, i) >= part(shown, j), qPrintable(what));
    }
}

void TestContrast::darkSideColourCrossesTheBackground()
{
    // Black on the dark theme's grey is darker than the background and can get no darker:
    // it is lifted past the background to a light grey.
    const unsigned int shown = Contrast::readable(0x000000u, 0x3a3a3au);
    QVERIFY(Contrast::relativeLuminance(shown) > Contrast::relativeLuminance(0x3a3a3au));
    QVERIFY(Contrast::ratio(shown, 0x3a3a3au) >= 4.5);
    QCOMPARE(part(shown, 0), part(shown, 1));
    QCOMPARE(part(shown, 1), part(shown, 2));
    // A readable colour comes back as it went in, also with a higher minimum it meets.
    QCOMPARE(Contrast::readable(0xffffffu, 0x000000u, 21.0), 0xffffffu);
}

void TestContrast::unknownTheme()
{
    Contrast::Palette palette = Contrast::standardPalette();
    palette[0] = 0x123456u;
    const Contrast::Palette before = palette;
    QVERIFY(!Contrast::readablePalette(7, &palette));
    QVERIFY(!Contrast::readablePalette(-1, &palette));
    QVERIFY(palette == before);
    unsigned int background = 0xabcdefu;
    QVERIFY(!Contrast::themeBackground(4, &background));
    QCOMPARE(background, 0xabcdefu);
}

void TestContrast::unreachableMinimum()
{
    // No colour stands out from mid-grey by 10:1; the best there is comes back.
    const unsigned int shown = Contrast::readable(0x808080u, 0x767676u, 10.0);
    QVERIFY(shown == 0xffffffu || shown == 0x000000u);
    QCOMPARE(shown, 0x000000u); // black stands out more from this grey than white does
}

void TestContrast::shownColour()
{
    Contrast::Palette dark{};
    QVERIFY(Contrast::readablePalette(0, &dark));
    // Dark blue of the table is shown lifted; the alpha byte of a stored colour is no matter.
    QCOMPARE(Contrast::shownColour(dark, 0x0000bbu), dark[4]);
    QVERIFY(dark[4] != 0x0000bbu);
    QCOMPARE(Contrast::shownColour(dark, 0xff0000bbu), dark[4]);
    // A readable colour of the table, and a colour that is not in the table, stay.
    QCOMPARE(Contrast::shownColour(dark, 0xffffffu), 0xffffffu);
    QCOMPARE(Contrast::shownColour(dark, 0x123456u), 0x123456u);
}

QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
