/*
 * Streams with escape sequences go into a QTextConsole, and the checks read back what came of
 * them: text, colours, paragraphs, selection, scroll position, clipboard and the lines in the
 * scrollback store. Rows write escape and bell as the letters ESC and BEL, and esc() turns them
 * into the characters before insertAnsiText() gets them. The format of a character is then fetched
 * by its document position and reduced to a colour name or "none", so that expectations can be
 * plain strings. Tests that depend on painting, mouse or keys show a window first and wait until
 * it is exposed. Where the console may put drawing off, the checks poll with QTRY macros instead
 * of comparing at once.
 */
#include "ansi/AnsiColours.h"
#include "ansi/AnsiScanner.h"
#include "console/ConsoleText.h"
#include "console/LineRenderer.h"
#include "console/QTextConsole.h"
#include "scrollback/ScrollbackStore.h"
#include "tests/common/ConsoleView.h"
#include "tests/common/HeldTail.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QWheelEvent>

namespace
{

// Test data writes the escape character as "ESC" so the rows stay readable.
QString esc(const QString &s)
{
    // The letters are replaced wherever they stand, so a row cannot contain a literal "ESC" or
    // "BEL" as ordinary text. "ESC[31mX" has eight characters as written and six after the
    // replacement, which matters where a test counts positions or cuts a stream.
    QString out = s;
    out.replace(QLatin1String("ESC"), QString(QChar(0x1b)));
    out.replace(QLatin1String("BEL"), QString(QChar(0x07)));
    return out;
}

// Shows control characters, so a failing comparison of console text is legible.
QString visible(const QString &s)
{
    // The angle brackets set a real control character apart from the letters a row uses for it.
    // Both sides of a comparison have to go through this function, unless the expected side holds
    // no control character anyway.
    QString out = s;
    out.replace(QChar(0x1b), QLatin1String("<ESC>"));
    out.replace(QChar(0x07), QLatin1String("<BEL>"));
    return out;
}

// The format of the character at position pos of the document.
QTextCharFormat formatAt(const QTextConsole &console, int pos)
{
    // QTextCursor::charFormat() reports the character before the cursor, hence pos + 1: the format
    // of character 0 is read with the cursor at 1. At the start of a non-empty paragraph Qt
    // reports the character after the cursor instead, so asking for the position of a line end
    // yields the format of the next line's first character.
    QTextCursor cursor(console.document());
    cursor.setPosition(pos + 1);
    return cursor.charFormat();
}

// The last occurrence counts, because tests insert their marker letter after everything else and
// the same letter may stand earlier in the text. An index into toPlainText() serves as a document
// position, since a paragraph break takes one character in both.
QTextCharFormat formatOfLast(const QTextConsole &console, QChar c)
{
    const int pos = console.toPlainText().lastIndexOf(c);
    // The marker has to be in the text: lastIndexOf() gives -1 otherwise, and formatAt() would
    // quietly read at position 0. The assertion stops this in debug builds.
    Q_ASSERT(pos >= 0);
    return formatAt(console, pos);
}

// An unset foreground reads as an empty brush whose colour is black, so without the hasProperty()
// test it would give "#000000" and look the same as code 30. The name holds red, green and blue
// but no alpha, which is why colourTable() compares alpha and brush style on its own.
QString fgName(const QTextCharFormat &f)
{
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                       : QStringLiteral("none");
}

// As with the foreground, an unset background must not pass for the black of code 40.
QString bgName(const QTextCharFormat &f)
{
    return f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name()
                                                       : QStringLiteral("none");
}

// Emulates the main window: copy the view's cursor, move it to the end, set it back.
void moveCursorToEnd(QTextConsole &console)
{
    // textCursor() hands out a copy, so moving it changes nothing in the view until
    // setTextCursor() puts it back. The move takes the anchor along and thereby ends a selection.
    // Setting the cursor is the step that could cost the view its current insertion format, which
    // formatAtChunkEnd() and helpTextBetweenChunks() check.
    QTextCursor cursor = console.textCursor();
    cursor.movePosition(QTextCursor::End);
    console.setTextCursor(cursor);
}

// A parent that records the keys its children leave to it.
class KeyRecorder : public QWidget
{
public:
    // Keys in the order they arrived, one entry per press, so a key that is delivered twice shows
    // up as a second entry.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifier keys themselves before the key.
        const int key = event->key();
        // For ctrl+A the events are Key_Control and then Key_A; only Key_A is kept, so a test can
        // compare with a list of exactly one key.
        if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Meta)
            keys.append(key);
        // An accepted key event ends its way up the chain of parents here.
        event->accept();
    }
};

} // namespace

// QTest keeps row values in QVariants, so addColumn<ColourSpans>() and QFETCH need the type
// declared to the meta-type system. The macro specialises a Qt template and therefore has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ColourSpans)

class TestQTextConsole : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs private slots in the order of their declaration and calls a slot named like a
    // test plus "_data" first, to fill its rows. Renaming one of a pair separates them: the test
    // would then run without a table, and QFETCH would find no column.
    void colourTable_data();
    void colourTable();
    void codes_data();
    void codes();
    void weightNeverBold();
    void unrecognisedShownAsText_data();
    void unrecognisedShownAsText();
    void splitSequence_data();
    void splitSequence();
    void oneCharacterPerChunk();
    void formatAtChunkEnd_data();
    void formatAtChunkEnd();
    void helpTextBetweenChunks();
    void deliberateFormatKept();
    void resetAnsiStream();
    void heldTailBound_data();
    void heldTailBound();
    void brightCarriesAcrossChunks_data();
    void brightCarriesAcrossChunks();
    void applyAnsiCodes_data();
    void applyAnsiCodes();
    void selectionNotReplaced();
    void clicksDoNotMoveCursor();
    void keysReachParent_data();
    void keysReachParent();
    void undoDisabled();
    void chunkingDoesNotChangeResult_data();
    void chunkingDoesNotChangeResult();
    void hostileCharacters();
    void longLineInParagraphs_data();
    void longLineInParagraphs();
    void longLineCopiedWhole();
    void denseLinesWhole_data();
    void denseLinesWhole();
    void selectionKept_data();
    void selectionKept();
    void appendPlainTextFormat();
    void documentKeepsTheNewestLines();
    void documentDropsInBatches();
    void dropOldLinesByHeight();
    void clickDropsSelection_data();
    void clickDropsSelection();
    void contextMenuIsGerman();
    void fontChangeKeepsTheEnd();
    void highlightSpans_data();
    void highlightSpans();
    void ownCommand();
    void shapingOnlyWhereNeeded();
    void lookUnchangedWithoutShaping();
    void directionPerParagraph();
    void floodTakesTheNewestLines();
};

// Four rows for each of the eight colours, 32 in all. For i = 1 they are ESC[31mX with "#bb0000",
// ESC[1;31mX with "#ff5555", and the same two shades for the background codes 41 and 1;41. The
// other ground is expected to be "none" each time, so a code that touches both is caught.
void TestQTextConsole::colourTable_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<QString>("bg");

    // Indexed by the code minus 30 for the foreground and minus 40 for the background. The names
    // must be lower-case "#rrggbb", the form QColor::name() returns.
    const char *normal[8] = {"#000000", "#bb0000", "#00bb00", "#bbbb00",
                             "#0000bb", "#bb00bb", "#00bbbb", "#bbbbbb"};
    const char *bright[8] = {"#555555", "#ff5555", "#55ff55", "#ffff55",
                             "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
    for (int i = 0; i < 8; ++i) {
        QTest::newRow(qPrintable(QStringLiteral("fg %1").arg(30 + i)))
            << QStringLiteral("ESC[%1mX").arg(30 + i) << normal[i] << "none";
        QTest::newRow(qPrintable(QStringLiteral("bright fg %1").arg(30 + i)))
            << QStringLiteral("ESC[1;%1mX").arg(30 + i) << bright[i] << "none";
        QTest::newRow(qPrintable(QStringLiteral("bg %1").arg(40 + i)))
            << QStringLiteral("ESC[%1mX").arg(40 + i) << "none" << normal[i];
        QTest::newRow(qPrintable(QStringLiteral("bright bg %1").arg(40 + i)))
            << QStringLiteral("ESC[1;%1mX").arg(40 + i) << "none" << bright[i];
    }
}

void TestQTextConsole::colourTable()
{
    QFETCH(QString, input);
    QFETCH(QString, fg);
    QFETCH(QString, bg);

    QTextConsole console;
    console.insertAnsiText(esc(input));
    QCOMPARE(console.toPlainText(), QStringLiteral("X"));
    const QTextCharFormat f = formatOfLast(console, QLatin1Char('X'));
    QCOMPARE(fgName(f), fg);
    QCOMPARE(bgName(f), bg);
    // Style and alpha are not part of the colour name, so a patterned or half-transparent brush of
    // the right colour would pass the comparisons above.
    if (fg != QLatin1String("none")) {
        QCOMPARE(f.foreground().style(), Qt::SolidPattern);
        QCOMPARE(f.foreground().color().alpha(), 255);
    }
    if (bg != QLatin1String("none"))
        QCOMPARE(f.background().style(), Qt::SolidPattern);
}

void TestQTextConsole::codes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<QString>("bg");
    QTest::addColumn<bool>("underline");
    // The expected value of console.bright once the whole input is through. It can be true while
    // nothing visible has changed, as after code 1 alone.
    QTest::addColumn<bool>("brightAfter");

    QTest::newRow("1;31 bright red") << "ESC[1;31mX"
                                     << "#ff5555"
                                     << "none" << false << true;
    // Codes act from left to right, and code 1 affects only colours chosen after it: 31 has
    // already given "#bb0000" when 1 arrives, and the shade stays.
    QTest::newRow("31;1 normal red") << "ESC[31;1mX"
                                     << "#bb0000"
                                     << "none" << false << true;
    // The bright state outlives its sequence. The 1 comes too late for the 31 beside it but turns
    // the 32 of the next sequence into "#55ff55".
    QTest::newRow("31;1 then 32 bright green") << "ESC[31;1maESC[32mX"
                                               << "#55ff55"
                                               << "none" << false << true;
    QTest::newRow("1 alone changes nothing visible") << "ESC[1mX"
                                                     << "none"
                                                     << "none" << false << true;
    QTest::newRow("0 resets colours underline bright") << "ESC[1;31;42;4maESC[0mX"
                                                       << "none"
                                                       << "none" << false << false;
    QTest::newRow("0 then colour is normal again") << "ESC[1maESC[0;31mX"
                                                   << "#bb0000"
                                                   << "none" << false << false;
    QTest::newRow("m resets like 0") << "ESC[1;31;42;4maESC[mX"
                                     << "none"
                                     << "none" << false << false;
    QTest::newRow("m then colour normal") << "ESC[1maESC[mESC[31mX"
                                          << "#bb0000"
                                          << "none" << false << false;
    // Code 22 ends the bright state for colours still to come and leaves those in force alone:
    // foreground "#ff5555" and background "#5555ff" remain. The next row shows the effect on a new
    // colour, where 22;32 gives the normal green "#00bb00".
    QTest::newRow("22 clears bright keeps colours") << "ESC[1;31;44maESC[22mX"
                                                    << "#ff5555"
                                                    << "#5555ff" << false << false;
    QTest::newRow("22 then colour normal") << "ESC[1;31maESC[22;32mX"
                                           << "#00bb00"
                                           << "none" << false << false;
    QTest::newRow("4 underline") << "ESC[4mX"
                                 << "none"
                                 << "none" << true << false;
    QTest::newRow("4 then 24") << "ESC[4maESC[24mX"
                               << "none"
                               << "none" << false << false;
    QTest::newRow("4;24 in one") << "ESC[4;24mX"
                                 << "none"
                                 << "none" << false << false;
    // An empty piece between semicolons is skipped and does not count as 0. ESC[;;m therefore
    // leaves the red in force, while ESC[m, with no parameters at all, resets like code 0.
    QTest::newRow("empty piece skipped") << "ESC[;31mX"
                                         << "#bb0000"
                                         << "none" << false << false;
    QTest::newRow("empty pieces only") << "ESC[31maESC[;;mX"
                                       << "#bb0000"
                                       << "none" << false << false;
    QTest::newRow("leading zeros") << "ESC[01;031mX"
                                   << "#ff5555"
                                   << "none" << false << true;
    // What counts is the value and not the number of digits: the zeros in front must not make 34
    // look too large.
    QTest::newRow("many leading zeros") << "ESC[0000000000000000000034mX"
                                        << "#0000bb"
                                        << "none" << false << false;
    // Each piece is taken by itself, with no special meaning for 38;5 as an introduction. 38 and 5
    // do nothing and 32 sets green; in the next row 196 is not a known code, so nothing changes.
    QTest::newRow("38;5;32 sets green") << "ESC[38;5;32mX"
                                        << "#00bb00"
                                        << "none" << false << false;
    QTest::newRow("38;5;196 changes nothing") << "ESC[38;5;196mX"
                                              << "none"
                                              << "none" << false << false;
    // Codes 39 and 49 take back one ground each and leave the other as it is; the property is
    // removed, so the name reads "none" and not some default colour.
    QTest::newRow("39 restores own foreground") << "ESC[31;44maESC[39mX"
                                                << "none"
                                                << "#0000bb" << false << false;
    QTest::newRow("49 restores own background") << "ESC[31;44maESC[49mX"
                                                << "#bb0000"
                                                << "none" << false << false;
    // Bright colours come from code 1 together with 30-37 or 40-47. The codes 90-97, and 100-107
    // in the next row, are passed over, so the colour set before them stays.
    QTest::newRow("90-97 ignored") << "ESC[31maESC[90;91;97mX"
                                   << "#bb0000"
                                   << "none" << false << false;
    QTest::newRow("100-107 ignored") << "ESC[44maESC[100;107mX"
                                     << "none"
                                     << "#0000bb" << false << false;
    QTest::newRow("other codes ignored") << "ESC[2;3;5;7;8;9;21;23;25;29;48mX"
                                         << "none"
                                         << "none" << false << false;
    // 2147483648 is one more than an int can hold, and the second number does not fit 64 bits
    // either. Both pieces are skipped without ending the sequence or resetting the colour. The
    // next row takes the largest int, which is read but unknown, and the 32 after it still
    // applies.
    QTest::newRow("too large for int skipped") << "ESC[31maESC[2147483648;99999999999999999999mX"
                                               << "#bb0000"
                                               << "none" << false << false;
    QTest::newRow("int max ignored") << "ESC[2147483647;32mX"
                                     << "#00bb00"
                                     << "none" << false << false;
    QTest::newRow("last of several wins") << "ESC[31;32;33mX"
                                          << "#bbbb00"
                                          << "none" << false << false;
    QTest::newRow("plain text keeps current") << "ESC[35mabc\ndefX"
                                              << "#bb00bb"
                                              << "none" << false << false;
}

void TestQTextConsole::codes()
{
    QFETCH(QString, input);
    QFETCH(QString, fg);
    QFETCH(QString, bg);
    QFETCH(bool, underline);
    QFETCH(bool, brightAfter);

    QTextConsole console;
    console.insertAnsiText(esc(input));
    // Every sequence in these rows is a valid one, so no escape character may be left in the text.
    QVERIFY2(!console.toPlainText().contains(QChar(0x1b)), qPrintable(visible(console.toPlainText())));
    const QTextCharFormat f = formatOfLast(console, QLatin1Char('X'));
    QCOMPARE(fgName(f), fg);
    QCOMPARE(bgName(f), bg);
    QCOMPARE(f.fontUnderline(), underline);
    // fontWeight() also answers normal when no weight is set, so this catches a bold weight but
    // does not tell an unset weight from an explicit one; weightNeverBold() does that.
    QCOMPARE(f.fontWeight(), int(QFont::Normal));
    QCOMPARE(console.bright, brightAfter);
}

void TestQTextConsole::weightNeverBold()
{
    QTextConsole console;
    console.insertAnsiText(esc("ESC[1mAESC[0mB"));
    QCOMPARE(formatAt(console, 0).fontWeight(), int(QFont::Normal));
    // "A" follows code 1 and must carry no weight property at all, since code 1 only switches the
    // bright state. The comparison above could not tell that from a weight set to normal.
    QVERIFY(!formatAt(console, 0).hasProperty(QTextFormat::FontWeight));
    // Code 0 writes the normal weight explicitly.
    QCOMPARE(formatAt(console, 1).intProperty(QTextFormat::FontWeight), int(QFont::Normal));
}

// A sequence counts as a colour sequence only if escape, bracket, ASCII digits and semicolons, and
// a final "m" follow each other without a gap. The rows break this rule in one place at a time and
// expect the input back character by character, escape included.
void TestQTextConsole::unrecognisedShownAsText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");

    QTest::newRow("erase screen") << "aESC[2Jb"
                                  << "aESC[2Jb";
    QTest::newRow("hide cursor") << "ESC[?25lx"
                                 << "ESC[?25lx";
    QTest::newRow("title") << "ESC]0;titelBELx"
                           << "ESC]0;titelBELx";
    QTest::newRow("other final letter") << "ESC[31Hx"
                                        << "ESC[31Hx";
    QTest::newRow("space inside") << "ESC[3 1mx"
                                  << "ESC[3 1mx";
    QTest::newRow("escape alone mid text") << "aESCb"
                                           << "aESCb";
    // The first escape is not followed by a bracket and is shown; the second starts a sequence of
    // its own that is still recognised. A failed start must therefore not swallow the escape after
    // it.
    QTest::newRow("two escapes") << "ESCESC[31mx"
                                 << "ESCx";
    QTest::newRow("bad then good") << "ESC[2JESC[32mx"
                                   << "ESC[2Jx";
    QTest::newRow("no escapes") << "Du stehst auf einer Lichtung. Äste über dir."
                                << "Du stehst auf einer Lichtung. Äste über dir.";
    QTest::newRow("bracket without escape") << "[31mx"
                                            << "[31mx";
    // The character is an Arabic-Indic three, which Unicode classes as a decimal digit. A test
    // such as QChar::isDigit() would accept it as a parameter, so the scanner has to look for '0'
    // to '9'.
    QTest::newRow("non-ascii digit") << QString::fromUtf8("ESC[٣mx") << QString::fromUtf8("ESC[٣mx");
}

void TestQTextConsole::unrecognisedShownAsText()
{
    QFETCH(QString, input);
    QFETCH(QString, shown);

    QTextConsole console;
    console.insertAnsiText(esc(input));
    QCOMPARE(visible(console.toPlainText()), visible(esc(shown)));
}

void TestQTextConsole::splitSequence_data()
{
    QTest::addColumn<int>("split");

    // The stream has 27 characters, which gives 28 rows, from 0 to 27. At both ends one of the two
    // chunks is empty. Split at 4, the first chunk ends in ESC[1 and the second begins with ;31mb.
    // The string must be the same as in splitSequence(), or the rows no longer cover every cut.
    const QString whole = esc(QStringLiteral("aESC[1;31mbESC[4mcESC[mdESC[32;44me"));
    for (int i = 0; i <= whole.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("split at %1").arg(i))) << i;
}

void TestQTextConsole::splitSequence()
{
    QFETCH(int, split);

    const QString whole = esc(QStringLiteral("aESC[1;31mbESC[4mcESC[mdESC[32;44me"));
    QTextConsole console;
    console.insertAnsiText(whole.left(split));
    console.insertAnsiText(whole.mid(split));

    // Wherever the cut falls, the five letters are all that is shown: the start of a sequence
    // waits inside the console until its rest arrives. The letters then sit at positions 0 to 4,
    // which the format checks rely on.
    QCOMPARE(visible(console.toPlainText()), QStringLiteral("abcde"));
    QCOMPARE(fgName(formatAt(console, 0)), QStringLiteral("none"));
    QCOMPARE(fgName(formatAt(console, 1)), QStringLiteral("#ff5555"));
    QVERIFY(!formatAt(console, 1).fontUnderline());
    QCOMPARE(fgName(formatAt(console, 2)), QStringLiteral("#ff5555"));
    QVERIFY(formatAt(console, 2).fontUnderline());
    QCOMPARE(fgName(formatAt(console, 3)), QStringLiteral("none"));
    QVERIFY(!formatAt(console, 3).fontUnderline());
    QCOMPARE(fgName(formatAt(console, 4)), QStringLiteral("#00bb00"));
    QCOMPARE(bgName(formatAt(console, 4)), QStringLiteral("#0000bb"));
}

void TestQTextConsole::oneCharacterPerChunk()
{
    const QString whole = esc(QStringLiteral("ESC[1;31mrotESC[0m\nESC[33;44mgelb aufESC[24m blauESC[2Jx"));
    QTextConsole console;
    // A sequence such as ESC[1;31m arrives in seven calls, so the held part has to grow from call
    // to call and not just survive one. ESC[2J is held the same way until its "J" shows that it is
    // no colour sequence, and is then shown whole.
    for (const QChar c : whole)
        console.insertAnsiText(QString(c));

    QCOMPARE(visible(console.toPlainText()), visible(esc(QStringLiteral("rot\ngelb auf blauESC[2Jx"))));
    QCOMPARE(fgName(formatAt(console, 0)), QStringLiteral("#ff5555"));
    // Position 4 is the "g" of "gelb": "rot" takes 0 to 2 and the line end 3.
    QCOMPARE(fgName(formatAt(console, 4)), QStringLiteral("#bbbb00"));
    QCOMPARE(bgName(formatAt(console, 4)), QStringLiteral("#0000bb"));
}

void TestQTextConsole::formatAtChunkEnd_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<bool>("underline");

    // The enumerators are local to this function, and formatAtChunkEnd() switches on the bare
    // numbers 0 to 3. A new way, or another order, has to be entered in both places.
    enum { Ansi, PlainText, CursorInsert, AfterMoveToEnd };
    const struct {
        const char *name;
        int how;
    } ways[] = {{"next chunk", Ansi},
                {"insertPlainText", PlainText},
                {"textCursor().insertText", CursorInsert},
                {"after moveCursorToEnd", AfterMoveToEnd}};
    for (const auto &way : ways) {
        QTest::newRow(qPrintable(QStringLiteral("colour alone, %1").arg(QLatin1String(way.name))))
            << "ESC[31m" << way.how << "#bb0000" << false;
        // The "a" before the code is unformatted, so an insertion that simply continued the format
        // of the previous character would give "none" without underline. The stream's current
        // format has to be kept apart from the last character's.
        QTest::newRow(qPrintable(QStringLiteral("text then colour, %1").arg(QLatin1String(way.name))))
            << "aESC[4;32m" << way.how << "#00bb00" << true;
        QTest::newRow(qPrintable(QStringLiteral("reset at end, %1").arg(QLatin1String(way.name))))
            << "ESC[31maESC[0m" << way.how << "none" << false;
        // After the line feed the last paragraph is empty, so there is no character in it whose
        // format could carry the colour.
        QTest::newRow(qPrintable(QStringLiteral("line end then colour, %1").arg(QLatin1String(way.name))))
            << "a\nESC[36m" << way.how << "#00bbbb" << false;
    }
}

void TestQTextConsole::formatAtChunkEnd()
{
    QFETCH(QString, first);
    QFETCH(int, how);
    QFETCH(QString, fg);
    QFETCH(bool, underline);

    QTextConsole console;
    console.insertAnsiText(esc(first));
    switch (how) {
    case 0:
        console.insertAnsiText(QStringLiteral("X"));
        break;
    case 1:
        console.insertPlainText(QStringLiteral("X"));
        break;
    case 2:
        // This goes past the view's own insertion functions: the cursor copy edits the document
        // directly, so the copy itself must already carry the stream's format.
        console.textCursor().insertText(QStringLiteral("X"));
        break;
    case 3:
        moveCursorToEnd(console);
        console.insertPlainText(QStringLiteral("X"));
        break;
    }
    const QTextCharFormat f = formatOfLast(console, QLatin1Char('X'));
    QCOMPARE(fgName(f), fg);
    QCOMPARE(f.fontUnderline(), underline);
}

void TestQTextConsole::helpTextBetweenChunks()
{
    // The main window inserts a help text, moves the cursor to the end, then the stream
    // goes on: both the help text and the next chunk keep the stream's colour.
    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("foo ESC[33m")));
    console.insertPlainText(QStringLiteral("Hilfe\nzeile\n"));
    moveCursorToEnd(console);
    console.insertAnsiText(QStringLiteral("X"));
    console.textCursor().insertText(QStringLiteral("\n"));
    console.insertAnsiText(QStringLiteral("Y"));

    QCOMPARE(console.toPlainText(), QStringLiteral("foo Hilfe\nzeile\nX\nY"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('H'))), QStringLiteral("#bbbb00"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("#bbbb00"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('Y'))), QStringLiteral("#bbbb00"));

    // A held-back half sequence does not disturb a plain insertion between the halves.
    console.insertAnsiText(esc(QStringLiteral("aESC[3")));
    // The console holds ESC[3 while the line end is inserted. The held part must neither be shown
    // in front of the line end nor be lost: with the "4m" that follows it makes code 34, so "Z"
    // comes out in "#0000bb".
    console.insertPlainText(QStringLiteral("\n"));
    console.insertAnsiText(QStringLiteral("4mZ"));
    QVERIFY(console.toPlainText().endsWith(QLatin1String("Ya\nZ")));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('Z'))), QStringLiteral("#0000bb"));
}

void TestQTextConsole::deliberateFormatKept()
{
    // A format that other code sets on the view for its own insertion is not overridden by
    // the stream's rendition; the stream itself goes on in its own colours.
    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("ESC[31ma")));
    // This blue is "#0000ff", while the stream's own blue would be "#0000bb", so the check below
    // cannot mistake one for the other.
    console.setTextColor(QColor(0, 0, 255));
    console.insertPlainText(QStringLiteral("X"));
    console.insertAnsiText(QStringLiteral("Y"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("#0000ff"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('Y'))), QStringLiteral("#bb0000"));
}

void TestQTextConsole::resetAnsiStream()
{
    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("aESC[3")));
    QCOMPARE(console.toPlainText(), QStringLiteral("a"));
    // The reset discards the held ESC[3 without showing it. Without the reset, "1mX" would
    // complete code 31 and show a red "X"; now it is ordinary text, and the result is "a1mX" with
    // no colour.
    console.resetAnsiStream();
    console.insertAnsiText(QStringLiteral("1mX"));
    QCOMPARE(console.toPlainText(), QStringLiteral("a1mX"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("none"));

    // Nothing held: a reset changes nothing, the rendition goes on.
    console.insertAnsiText(esc(QStringLiteral("ESC[32m")));
    console.resetAnsiStream();
    console.insertAnsiText(QStringLiteral("Y"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('Y'))), QStringLiteral("#00bb00"));
}

void TestQTextConsole::heldTailBound_data()
{
    // The rows come from the shared helper, which has to supply the columns tailLength and held
    // under exactly these names.
    HeldTail::addRows();
}

void TestQTextConsole::heldTailBound()
{
    QFETCH(int, tailLength);
    QFETCH(bool, held);

    // Completed by "mX".
    const QString tail = HeldTail::sequence(tailLength);
    // Guards the test data itself: with a tail of another length the row would check a different
    // side of the bound than it states.
    QCOMPARE(tail.size(), tailLength);

    QTextConsole console;
    console.insertAnsiText(QStringLiteral("a") + tail);
    // An unfinished sequence within the bound waits unseen, and the "m" completes it to red.
    // Beyond the bound the console gives it out as text, so a sequence that never ends cannot be
    // held without limit; the later "m" then has nothing to complete and is shown as well.
    if (held) {
        QCOMPARE(console.toPlainText(), QStringLiteral("a"));
        console.insertAnsiText(QStringLiteral("mX"));
        QCOMPARE(console.toPlainText(), QStringLiteral("aX"));
        QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("#bb0000"));
    } else {
        // A tail longer than a paragraph of the view is shown in continuation paragraphs;
        // the stream's text is unchanged.
        QCOMPARE(console.streamText(), QStringLiteral("a") + tail);
        console.insertAnsiText(QStringLiteral("mX"));
        QCOMPARE(console.streamText(), QStringLiteral("a") + tail + QStringLiteral("mX"));
        QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("none"));
    }
}

void TestQTextConsole::brightCarriesAcrossChunks_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QString>("fg");

    // The first chunk holds no text, so the bright state cannot be kept in any character's format;
    // it has to be part of the console's state between two calls.
    QTest::newRow("1 then colour") << QStringList{"ESC[1m", "ESC[31mX"} << "#ff5555";
    QTest::newRow("31;1 then 32") << QStringList{"ESC[31;1ma", "ESC[32mX"} << "#55ff55";
    QTest::newRow("22 in between") << QStringList{"ESC[1m", "ESC[22m", "ESC[31mX"} << "#bb0000";
    QTest::newRow("reset in between") << QStringList{"ESC[1m", "aESC[0m", "ESC[31mX"} << "#bb0000";
}

void TestQTextConsole::brightCarriesAcrossChunks()
{
    QFETCH(QStringList, chunks);
    QFETCH(QString, fg);

    QTextConsole console;
    for (const QString &chunk : chunks)
        console.insertAnsiText(esc(chunk));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), fg);
}

void TestQTextConsole::applyAnsiCodes_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<bool>("underline");

    QTest::newRow("1 31") << QStringList{"1", "31"} << "#ff5555" << false;
    QTest::newRow("31 1") << QStringList{"31", "1"} << "#bb0000" << false;
    // The pieces arrive already split, so they may be empty, not a number, or too large for an
    // int. Each of these is skipped by itself and the 4 after them still sets the underline.
    QTest::newRow("invalid pieces skipped") << QStringList{"", "x", "99999999999", "4"} << "none" << true;
}

void TestQTextConsole::applyAnsiCodes()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, fg);
    QFETCH(bool, underline);

    QTextConsole console;
    // The codes change the format of the cursor passed in, so the text is inserted through the
    // same cursor.
    QTextCursor cursor = console.textCursor();
    console.applyAnsiCodes(cursor, codes);
    cursor.insertText(QStringLiteral("X"));
    const QTextCharFormat f = formatOfLast(console, QLatin1Char('X'));
    QCOMPARE(fgName(f), fg);
    QCOMPARE(f.fontUnderline(), underline);
}

void TestQTextConsole::selectionNotReplaced()
{
    // Select All from the context menu must not make the next chunk replace the output.
    QTextConsole console;
    console.insertAnsiText(QStringLiteral("erste Zeile\n"));
    console.selectAll();
    // Inserting through a cursor that has a selection replaces the selected text. With everything
    // selected, using the view's own cursor here would wipe the first line, so the chunk has to go
    // to the end by another way.
    console.insertAnsiText(esc(QStringLiteral("ESC[31mzweite")));
    QCOMPARE(console.toPlainText(), QStringLiteral("erste Zeile\nzweite"));
    QCOMPARE(fgName(formatAt(console, 0)), QStringLiteral("none"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('z'))), QStringLiteral("#bb0000"));
}

void TestQTextConsole::clicksDoNotMoveCursor()
{
    QWidget parent;
    // The parent owns the console and deletes it when it goes out of scope. The local window must
    // therefore outlive each use of this pointer.
    auto *console = new QTextConsole(&parent);
    parent.resize(400, 300);
    console->resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    for (int i = 0; i < 10; ++i)
        console->insertAnsiText(QStringLiteral("Zeile %1 mit etwas Text\n").arg(i));
    const int end = console->textCursor().position();
    // characterCount() includes the final paragraph separator that every QTextDocument has, so the
    // last valid cursor position is one less.
    QCOMPARE(end, console->document()->characterCount() - 1);

    QWidget *viewport = console->viewport();
    const QPoint inText(20, 10);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, inText);
    QCOMPARE(console->textCursor().position(), end);
    QVERIFY(!console->textCursor().hasSelection());

    // In an ordinary text view a double click selects the word under the mouse, and the drag after
    // it, from (20, 10) to (200, 60), would select text across lines. Here both have to leave the
    // cursor at the end with nothing selected.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, inText);
    QCOMPARE(console->textCursor().position(), end);
    QVERIFY(!console->textCursor().hasSelection());

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, inText);
    QTest::mouseMove(viewport, QPoint(200, 60));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    QCOMPARE(console->textCursor().position(), end);
    QVERIFY(!console->textCursor().hasSelection());

    // Drawn a moment ago: the new text shows with the next drawing.
    console->insertAnsiText(QStringLiteral("Ende"));
    QTRY_VERIFY(console->toPlainText().endsWith(QLatin1String("Text\nEnde")));
}

void TestQTextConsole::keysReachParent_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Several of these are keys a read-only text view normally uses itself: up and page down
    // scroll, ctrl+A selects everything. The keypad rows carry KeypadModifier, which tells such a
    // key from the digit in the main block.
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier);
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier);
    QTest::newRow("page down") << int(Qt::Key_PageDown) << int(Qt::NoModifier);
    QTest::newRow("keypad 8") << int(Qt::Key_8) << int(Qt::KeypadModifier);
    QTest::newRow("ctrl keypad 2") << int(Qt::Key_2) << int(Qt::KeypadModifier | Qt::ControlModifier);
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier);
}

void TestQTextConsole::keysReachParent()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    KeyRecorder parent;
    auto *console = new QTextConsole(&parent);
    parent.resize(300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    console->insertAnsiText(QStringLiteral("eins\nzwei\ndrei"));
    console->setFocus();
    const int end = console->textCursor().position();

    // The key goes to the console, which has the focus. It reaches the parent only if the console
    // leaves the event unaccepted, since Qt then offers it to the next widget up. The list of
    // exactly one key shows that it is neither swallowed nor passed on twice.
    QTest::keyClick(console, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(parent.keys, QList<int>{key});
    QCOMPARE(console->textCursor().position(), end);
    QVERIFY(!console->textCursor().hasSelection());
}

void TestQTextConsole::undoDisabled()
{
    QTextConsole console;
    // With undo on, every insertion would leave a step on the document's undo stack, which would
    // grow with the output for as long as the session runs.
    QVERIFY(!console.document()->isUndoRedoEnabled());
    console.insertAnsiText(QStringLiteral("a\nb"));
    QCOMPARE(console.document()->availableUndoSteps(), 0);
}

void TestQTextConsole::chunkingDoesNotChangeResult_data()
{
    QTest::addColumn<uint>("seed");

    // Fixed seeds make each stream reproducible, and the row's name tells which one failed.
    for (uint seed : {1u, 7u, 42u, 1234u, 99991u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestQTextConsole::chunkingDoesNotChangeResult()
{
    // Random streams over the characters that matter to the scanner, fed whole and cut at
    // random points: text, formats and the bright state must come out the same.
    QFETCH(uint, seed);

    quint32 state = seed;
    // A linear congruential generator; the arithmetic is unsigned and wraps at 32 bits on purpose.
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before the remainder is taken. The result lies in 0 to bound - 1, and bound must not be 0.
    auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const QString alphabet = esc(QStringLiteral("ESC[0123;4m7xy\n2J"));
    const QStringList pieces = {esc("ESC[31m"), esc("ESC[1;42m"),  esc("ESC[0m"),     esc("ESC[m"),
                                esc("ESC[4m"),  esc("ESC[22;37m"), esc("ESC[39;49m"), esc("ESC[2J")};
    QString stream;
    while (stream.size() < 3000) {
        // About one step in three adds a complete sequence and the others a single character.
        // Streams of single characters alone would rarely form a valid colour code, and whole
        // sequences alone would never show a broken one.
        if (next(3) == 0)
            stream += pieces.at(int(next(uint(pieces.size()))));
        else
            stream += alphabet.at(int(next(uint(alphabet.size()))));
    }

    QTextConsole whole;
    whole.insertAnsiText(stream);
    QTextConsole cut;
    int pos = 0;
    while (pos < stream.size()) {
        // Lengths run from 0 to 11, so empty chunks occur too and must change nothing. The last
        // chunk may reach past the end, where mid() returns just what is left.
        const int len = int(next(12));
        cut.insertAnsiText(stream.mid(pos, len));
        pos += len;
    }

    QCOMPARE(visible(cut.toPlainText()), visible(whole.toPlainText()));
    QCOMPARE(cut.bright, whole.bright);
    // The texts have already been found equal, so one index means the same character in both
    // documents and formats can be compared position by position.
    const int chars = whole.document()->characterCount() - 1;
    const QString shown = whole.toPlainText();
    for (int i = 0; i < chars; ++i) {
        // A line end shows nothing; whether the view keeps it as a paragraph break or a line
        // separator depends on where the chunks were cut.
        if (shown.at(i) == QLatin1Char('\n'))
            continue;
        const QTextCharFormat a = formatAt(cut, i);
        const QTextCharFormat b = formatAt(whole, i);
        QCOMPARE(fgName(a), fgName(b));
        QCOMPARE(bgName(a), bgName(b));
        QCOMPARE(a.fontUnderline(), b.fontUnderline());
    }
}

void TestQTextConsole::hostileCharacters()
{
    // Frame markers, object replacement, paragraph separators, NUL and replacement
    // characters are shown as text and leave the document usable.
    const QString nasty = QStringLiteral("a") + QChar(0xfdd0) + QChar(0xfdd1) + QChar(0xfffc) +
                          QChar(0x2029) + QChar(0) + QChar(0xfffd) + QChar(0xd800) +
                          QStringLiteral("\r\t\a") + esc(QStringLiteral("ESC[ESC]ESC[;;;;mb"));
    QTextConsole console;
    // Fifty rounds show that the leftovers of one round, such as the lone high surrogate or the
    // unfinished escapes, do not spoil the next. Each round ends in one "b" after the valid
    // sequence ESC[;;;;m, so fifty of them have to be in the text.
    for (int i = 0; i < 50; ++i)
        console.insertAnsiText(nasty);
    console.insertAnsiText(esc(QStringLiteral("ESC[33mX")));
    QVERIFY(console.toPlainText().startsWith(QLatin1Char('a')));
    QCOMPARE(console.toPlainText().count(QLatin1Char('b')), 50);
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('X'))), QStringLiteral("#bbbb00"));
    // QTextDocument uses U+FDD0 and U+FDD1 internally to mark where a frame begins and ends. Had
    // they been inserted as they came, the document's structure would no longer match its text.
    QCOMPARE(console.document()->rootFrame()->childFrames().size(), 0);
}

void TestQTextConsole::longLineInParagraphs_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("chunkSize");

    // The two sides of the limit: a line of exactly MaxParagraphLength characters needs no
    // continuation, one character more needs one.
    QTest::newRow("just fits") << "x" << int(LineRenderer::MaxParagraphLength) << 1500;
    QTest::newRow("one more") << "x" << int(LineRenderer::MaxParagraphLength) + 1 << 1500;
    QTest::newRow("100 KB in reads") << "abcdefg" << 100000 << 1500;
    QTest::newRow("100 KB at once") << "abcdefg" << 100000 << 100000;
    QTest::newRow("coloured") << "ESC[31mab ESC[0m" << 60000 << 1500;
    // Each character takes two UTF-16 units. With reads of 1501 units and seven units of "vorher"
    // and line end in front, the second cut falls after 2995 units of the line, in the middle of a
    // pair. The halves then arrive in different calls and must end up in the same paragraph.
    QTest::newRow("surrogate pairs") << QString::fromUtf8("\xF0\x9F\x90\x89") << 30000 << 1501;
    // Digits after ESC[ without a final letter are an unfinished sequence far too long to be held,
    // so the whole of it has to appear as text.
    QTest::newRow("parameter digits") << "0" << 100000 << 1500;
}

void TestQTextConsole::longLineInParagraphs()
{
    // A line without end is shown in paragraphs of at most MaxParagraphLength characters;
    // the stream's text is unchanged, colours and pairs included, and the lines before and
    // after it are paragraphs of their own.
    QFETCH(QString, unit);
    QFETCH(int, length);
    QFETCH(int, chunkSize);

    QString line = unit == QLatin1String("0") ? esc(QStringLiteral("ESC[")) : QString();
    while (line.size() < length)
        line += esc(unit);
    line.truncate(length);
    // truncate() counts UTF-16 units and may leave the first half of a pair at the end, which
    // would test a broken character instead of a long line.
    if (line.at(line.size() - 1).isHighSurrogate())
        line.chop(1);
    const QString stream = QStringLiteral("vorher\n") + line + QStringLiteral("\nnachher");

    QTextConsole console;
    for (int pos = 0; pos < stream.size(); pos += chunkSize)
        console.insertAnsiText(stream.mid(pos, chunkSize));

    QString expected = stream;
    // Only complete colour sequences are taken out. The unfinished one of the digits row does not
    // match the pattern and stays in the expected text.
    expected.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
    QCOMPARE(console.streamText(), expected);

    int continued = 0;
    for (QTextBlock b = console.document()->firstBlock(); b.isValid(); b = b.next()) {
        // QTextBlock::length() includes the paragraph separator, hence the subtraction.
        QVERIFY(b.length() - 1 <= LineRenderer::MaxParagraphLength);
        // A paragraph that began with a low surrogate would mean that the break went through a
        // pair. An empty paragraph would mean that a break was made with nothing to put after it.
        QVERIFY(!b.text().isEmpty() && !b.text().at(0).isLowSurrogate());
        if (b.userState() == ConsoleText::ContinuationState)
            ++continued;
    }
    // "vorher" and "nachher" are paragraphs of their own; the line takes as many paragraphs
    // as MaxParagraphLength makes of it, and no more.
    const int shownLength = expected.size() - 15;
    // The 15 taken off are "vorher" with its line end (7) and "nachher" with the one before it
    // (8). The first paragraph of the line is not a continuation, hence the minus one:
    // MaxParagraphLength characters give 0, one more gives 1, and twice the limit still gives 1.
    QCOMPARE(continued, (shownLength - 1) / LineRenderer::MaxParagraphLength);
    QCOMPARE(console.document()->firstBlock().text(), QStringLiteral("vorher"));
    QCOMPARE(console.document()->lastBlock().text(), QStringLiteral("nachher"));
    const QStringList shownLines = console.toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(shownLines.first(), QStringLiteral("vorher"));
    QCOMPARE(shownLines.last(), QStringLiteral("nachher"));
    if (unit.contains(QLatin1String("31m")))
        QCOMPARE(fgName(formatOfLast(console, QLatin1Char('b'))), QStringLiteral("#bb0000"));
}

void TestQTextConsole::denseLinesWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cells");
    QTest::newRow("a map: fourteen rows of 36 cells") << 14 << 36;
    QTest::newRow("a banner: six rows of 120 cells") << 6 << 120;
    QTest::newRow("long rows: three rows of 2,000 cells") << 3 << 2000;
}

// Colour-dense rows written in one piece (a map, a banner, a coloured who-list): every row is
// one paragraph of its own, whole, in the colours of its cells.
void TestQTextConsole::denseLinesWhole()
{
    QFETCH(int, rows);
    QFETCH(int, cells);
    QString stream;
    for (int r = 0; r < rows; ++r) {
        // Colour and letter both change from cell to cell, so no two neighbours share a format. In
        // row 1 the codes run 31, 32 and so on up to 37, then 30.
        for (int c = 0; c < cells; ++c)
            stream += QStringLiteral("\x1b[%1m%2").arg(30 + (r + c) % 8).arg(QChar(ushort('a' + c % 26)));
        stream += QStringLiteral("\x1b[0m\n");
    }
    QTextConsole console;
    console.insertAnsiText(stream);
    // The line feed after the last row leaves one empty paragraph behind it.
    QCOMPARE(console.document()->blockCount(), rows + 1);
    QTextBlock block = console.document()->firstBlock();
    for (int r = 0; r < rows; ++r, block = block.next()) {
        QCOMPARE(block.text().size(), cells);
        QVERIFY(block.userState() != ConsoleText::ContinuationState);
        int fragments = 0;
        // A fragment is a run of characters in one format, so with a change at every cell the
        // fragment's number is also the cell's column. Two cells merged into one would shift the
        // colours after them and make the final count too small.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it, ++fragments) {
            const QColor expected(QRgb(AnsiColours::rgb((r + fragments) % 8)));
            QCOMPARE(it.fragment().charFormat().foreground().color(), expected);
        }
        QCOMPARE(fragments, cells);
    }
}

void TestQTextConsole::longLineCopiedWhole()
{
    // Copying shows the line as it was received, without the breaks of the view.
    QTextConsole console;
    // Three full paragraphs and ten characters more, so the view breaks the line three times; none
    // of these breaks may reach the clipboard.
    const QString line(3 * LineRenderer::MaxParagraphLength + 10, QLatin1Char('w'));
    console.insertAnsiText(QStringLiteral("kurz\n") + line + QStringLiteral("\nEnde"));
    console.selectAll();
    console.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("kurz\n") + line + QStringLiteral("\nEnde"));

    // A selection without a continuation copies as the base view does, colours included.
    console.insertAnsiText(esc(QStringLiteral("\nESC[31mrot")));
    QTextCursor red(console.document());
    // The last three characters, "rot": the document's final separator is counted too, so they lie
    // between characterCount() - 4 and characterCount() - 1.
    red.setPosition(console.document()->characterCount() - 4);
    red.setPosition(console.document()->characterCount() - 1, QTextCursor::KeepAnchor);
    console.setTextCursor(red);
    console.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("rot"));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
}

void TestQTextConsole::selectionKept_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("reverse");

    // The index is the value selectionKept() fetches as "how": 1 goes through appendPlainText(),
    // while 0 and 2 both use insertAnsiText() and differ in the text.
    const char *ways[] = {"insertAnsiText", "appendPlainText", "long line"};
    for (int how = 0; how < 3; ++how) {
        QTest::newRow(ways[how]) << how << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, selected backwards").arg(QLatin1String(ways[how]))))
            << how << true;
    }
}

void TestQTextConsole::selectionKept()
{
    // Select All, then more text: it goes to the end, nothing is replaced, and the
    // selection still covers exactly what the player selected.
    QFETCH(int, how);
    QFETCH(bool, reverse);

    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("erste Zeile\nESC[32mzweite")));
    const int end = console.document()->characterCount() - 1;
    QTextCursor all(console.document());
    // The first call sets the anchor, the second moves only the position. A backward selection
    // thus has its anchor at the end, right where the new text arrives.
    all.setPosition(reverse ? end : 0);
    all.setPosition(reverse ? 0 : end, QTextCursor::KeepAnchor);
    console.setTextCursor(all);

    // The long text has no line feed in front, so it continues "zweite" and pushes that line past
    // the paragraph limit. Continuation breaks are then made while the selection stands.
    const QString more =
        how == 2 ? QString(2 * LineRenderer::MaxParagraphLength, QLatin1Char('z')) : QStringLiteral("\nmehr");
    if (how == 1)
        console.appendPlainText(more);
    else
        console.insertAnsiText(more);

    QCOMPARE(console.streamText(), QStringLiteral("erste Zeile\nzweite") + more);
    // A QTextCursor normally moves along when text is inserted at its position, which would
    // stretch the selection over the new text. Both ends have to stay at their old places, in the
    // direction the selection was made.
    QCOMPARE(console.textCursor().anchor(), reverse ? end : 0);
    QCOMPARE(console.textCursor().position(), reverse ? 0 : end);
    // selectedText() writes a paragraph break as U+2029 and not as a line feed.
    QCOMPARE(console.textCursor().selectedText(),
             QStringLiteral("erste Zeile") + QChar(QChar::ParagraphSeparator) + QStringLiteral("zweite"));
    // The appended text takes the stream's rendition in force at the end.
    QCOMPARE(fgName(formatAt(console, console.document()->characterCount() - 2)), QStringLiteral("#00bb00"));
}

void TestQTextConsole::appendPlainTextFormat()
{
    // Without a selection, appendPlainText is the base view's plain insertion at its
    // cursor: the stream's rendition, or a format set on purpose, applies.
    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("aESC[33m")));
    // Three sources of colour in turn: "H" takes the stream's yellow, "B" the blue set on the
    // view, and "Y" the stream's yellow again, because the blue belongs to the view's insertion
    // format and not to the stream's state.
    console.appendPlainText(QStringLiteral("H"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('H'))), QStringLiteral("#bbbb00"));
    console.setTextColor(QColor(0, 0, 255));
    console.appendPlainText(QStringLiteral("B"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('B'))), QStringLiteral("#0000ff"));
    console.insertAnsiText(QStringLiteral("Y"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('Y'))), QStringLiteral("#bbbb00"));
    QCOMPARE(console.toPlainText(), QStringLiteral("aHBY"));
    QVERIFY(console.textCursor().atEnd());
}

void TestQTextConsole::documentKeepsTheNewestLines()
{
    // The store keeps every line; the document only the newest, about LiveLines of them, each
    // its own paragraph. The view still shows the newest line.
    QWidget window;
    auto *console = new QTextConsole(&window);
    window.resize(500, 300);
    console->resize(500, 300);
    QFont font = console->font();
    font.setPixelSize(10);
    console->setFont(font);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int line = 0;
    for (int chunk = 0; chunk < 12; ++chunk) {
        QString text;
        // The line feed goes before each line except the very first, so the stream never ends in
        // one and its newest line is still open. The store counts finished lines only, which is
        // why line - 1 is expected below.
        for (int i = 0; i < 1000; ++i, ++line)
            text += QStringLiteral("%1Zeile %2").arg(line ? QStringLiteral("\n") : QString()).arg(line);
        console->insertAnsiText(text);
        // The document never holds much more than it keeps.
        QVERIFY(console->lineCount() <= QTextConsole::LiveLines + QTextConsole::LiveDropBatch + 1);
        // Gives a postponed update the chance to run between two chunks.
        QCoreApplication::processEvents();
    }
    QCOMPARE(console->scrollback()->lineCount(), qint64(line - 1));
    QCOMPARE(console->scrollback()->text(0), QStringLiteral("Zeile 0"));
    QTRY_VERIFY(console->toPlainText().endsWith(QStringLiteral("Zeile %1").arg(line - 1)));

    // Every paragraph is one stored line, in order, up to the newest.
    const QTextDocument *doc = console->document();
    QCOMPARE(doc->blockCount(), console->lineCount());
    qint64 first = -1;
    int column = -1;
    // placeOf() translates a document position into the number of the stored line and the column
    // in it. The first line shown must be greater than 0, or nothing would have been dropped and
    // the test would prove nothing.
    QVERIFY(console->placeOf(0, &first, &column));
    QCOMPARE(column, 0);
    QVERIFY(first > 0);
    qint64 n = first;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next(), ++n) {
        QCOMPARE(b.text(), QStringLiteral("Zeile %1").arg(n));
        qint64 at = -1;
        // The text "Zeile n" has at least seven characters, so two past the start is still in the
        // same paragraph and has to come back as column 2 of line n.
        QVERIFY(console->placeOf(b.position() + 2, &at, &column));
        QCOMPARE(at, n);
        QCOMPARE(column, 2);
    }
    // The loop ends one past the newest line. The open last line has a number as well, although
    // the store does not count it yet.
    QCOMPARE(n, qint64(line));
    QVERIFY(console->textCursor().atEnd());

    console->scrollToBottom();
    QTextCursor last(console->document());
    last.movePosition(QTextCursor::End);
    const QRect lastLine = console->cursorRect(last);
    QVERIFY(console->viewport()->rect().contains(lastLine.center()));
    // The newest line is painted: its row of the viewport holds more than one colour.
    const QImage shot = console->viewport()->grab().toImage();
    // The newest line is short, so the pixel at the right edge of its row shows plain background.
    // The left half of the same row is then searched for pixels that differ from it.
    const QRgb background = shot.pixel(shot.width() - 1, lastLine.center().y());
    int ink = 0;
    for (int y = lastLine.top(); y <= lastLine.bottom(); ++y)
        for (int x = 0; x < shot.width() / 2; ++x)
            ink += shot.pixel(x, y) != background;
    QVERIFY(ink > 10);
}

void TestQTextConsole::documentDropsInBatches()
{
    // Lines that enter the document one read at a time: past LiveLines + LiveDropBatch the
    // oldest go in one removal at the start, and other views learn it from contentsChange and
    // linesDropped. The store lets nothing go.
    QTextConsole console;
    QSignalSpy dropped(&console, &QTextConsole::linesDropped);
    QList<int> removals;
    // Insertions report added characters, so a change that only removes is a drop of old lines. It
    // has to begin at position 0. Inside the lambda a failing QCOMPARE marks the test as failed
    // and leaves the lambda, not the test function.
    connect(console.document(), &QTextDocument::contentsChange, &console,
            [&removals](int from, int removed, int added) {
                if (removed > 0 && added == 0) {
                    QCOMPARE(from, 0);
                    removals << removed;
                }
            });
    const int total = QTextConsole::LiveLines + QTextConsole::LiveDropBatch;
    for (int i = 0; i < total; ++i)
        console.insertAnsiText(QStringLiteral("Zeile %1\n").arg(i));
    QCOMPARE(dropped.count(), 0);
    // One paragraph more than lines, for the empty one after the last line feed. No event loop
    // runs in between, so each line has to be in the document when insertAnsiText() returns.
    QCOMPARE(console.lineCount(), total + 1);
    console.insertAnsiText(QStringLiteral("Zeile %1\n").arg(total));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(removals.size(), 1);
    // With the one line over the limit there are total + 1 lines, numbered from 0, and LiveLines
    // of them stay. That makes LiveDropBatch + 1 lines to go, and as numbering starts at 0, the
    // same number names the first line that stays.
    const int gone = total + 1 - QTextConsole::LiveLines;
    QCOMPARE(dropped.at(0).at(0).toInt(), gone);
    QCOMPARE(console.lineCount(), QTextConsole::LiveLines + 1);
    QCOMPARE(console.document()->firstBlock().text(), QStringLiteral("Zeile %1").arg(gone));
    QCOMPARE(console.scrollback()->text(0), QStringLiteral("Zeile 0"));
    QCOMPARE(console.scrollback()->lineCount(), qint64(total + 1));
}

void TestQTextConsole::dropOldLinesByHeight()
{
    // A huge font reaches the height bound long before LiveLines: the view drops a share of
    // its paragraphs at a time and stays below MaxDocumentHeight.
    QTextConsole console;
    console.resize(400, 300);
    QFont font = console.font();
    // At 5000 pixels a character, a few hundred lines make a document millions of pixels high, so
    // the height decides here and not the number of lines.
    font.setPixelSize(5000);
    console.setFont(font);
    QSignalSpy dropped(&console, &QTextConsole::linesDropped);
    int line = 0;
    for (int chunk = 0; chunk < 30; ++chunk) {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("%1\n").arg(line++);
        console.insertAnsiText(text);
        // The check after each chunk allows 200 * 1500 = 300,000 pixels above MaxDocumentHeight.
        QVERIFY(console.document()->documentLayout()->documentSize().height() <=
                QTextConsole::MaxDocumentHeight + 200 * 1500);
    }
    QVERIFY(dropped.count() > 0);
    const QStringList shown = console.toPlainText().split(QLatin1Char('\n'));
    // The text ends in a line feed, so the last element of the split is empty and the newest line
    // is the one before it.
    QCOMPARE(shown.at(shown.size() - 2), QString::number(line - 1));
    QVERIFY(console.lineCount() < line);
}

void TestQTextConsole::clickDropsSelection_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("kept");
    QTest::newRow("left click") << int(Qt::LeftButton) << false << false;
    QTest::newRow("left double click") << int(Qt::LeftButton) << true << false;
    // A right click has to keep the selection, because the menu it opens offers to copy exactly
    // that.
    QTest::newRow("right button, for the context menu") << int(Qt::RightButton) << false << true;
}

// Select All from the menu leaves a highlight; a click into the console takes it away, still
// without moving the insertion point from the end or starting a selection, and the click is
// still left to the parent.
void TestQTextConsole::clickDropsSelection()
{
    QFETCH(int, button);
    QFETCH(bool, doubleClick);
    QFETCH(bool, kept);
    QWidget parent;
    auto *console = new QTextConsole(&parent);
    parent.resize(400, 300);
    console->resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    console->insertAnsiText(esc(QStringLiteral("eins\nESC[32mzwei\ndrei")));
    console->selectAll();
    QVERIFY(console->textCursor().hasSelection());

    if (doubleClick)
        QTest::mouseDClick(console->viewport(), Qt::MouseButton(button), Qt::NoModifier, QPoint(20, 10));
    else
        QTest::mouseClick(console->viewport(), Qt::MouseButton(button), Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(console->textCursor().hasSelection(), kept);
    if (!kept) {
        // Besides having no selection, the cursor must be back at the end; left where the click or
        // the selection put it, it would send the next plain insertion into the middle of the
        // output.
        QVERIFY(console->textCursor().atEnd());
        // The stream's rendition is in force at the end again for plain insertions.
        console->appendPlainText(QStringLiteral("H"));
        QCOMPARE(fgName(formatOfLast(*console, QLatin1Char('H'))), QStringLiteral("#00bb00"));
    }
    QCOMPARE(console->toPlainText().left(4), QStringLiteral("eins"));
}

// The console's context menu is the reading pane's: German, copy only with a selection.
void TestQTextConsole::contextMenuIsGerman()
{
    QTextConsole console;
    console.resize(300, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.insertAnsiText(QStringLiteral("eins\nzwei"));

    consoleview::ContextMenu menu;
    auto useMenu = [&](const QString &trigger) { menu.use(console.viewport(), trigger); };
    useMenu(QString());
    QCOMPARE(menu.texts, (QStringList{QStringLiteral("Kopieren"), QStringLiteral("Alles auswählen")}));
    QVERIFY(!menu.copyEnabled);
    useMenu(QStringLiteral("Alles auswählen"));
    QVERIFY(console.textCursor().hasSelection());
    // Emptied first, so that the text found afterwards can only come from the copy made through
    // the menu and not from an earlier test.
    QGuiApplication::clipboard()->clear();
    useMenu(QStringLiteral("Kopieren"));
    QVERIFY(menu.copyEnabled);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("eins\nzwei"));
}

// Ctrl + wheel lays the document out in a new size; the console shows the end of the output
// before and after, not a pixel offset that now lies far back.
void TestQTextConsole::fontChangeKeepsTheEnd()
{
    QTextConsole console;
    console.resize(500, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("Zeile %1\n").arg(i);
    text += QStringLiteral("Ende");
    console.insertAnsiText(text);
    console.scrollToBottom();
    QScrollBar *bar = console.verticalScrollBar();
    // The starting condition: the view is at the very end. Without it the checks after each wheel
    // step would say nothing about keeping the end.
    QCOMPARE(bar->value(), bar->maximum());
    const int pointSize = console.font().pointSize();

    // One step up, one back and one below the starting size.
    for (const int delta : {120, -120, -120}) {
        QWheelEvent wheel(QPointF(20, 20), console.viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(console.viewport(), &wheel);
        // Only the step up is required to differ from the starting size, since the first step down
        // may lead straight back to it.
        QVERIFY(console.font().pointSize() != pointSize || delta < 0);
        // The layout runs on in steps; once it is done the end is in view.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum() &&
                    console.cursorForPosition(QPoint(4, console.viewport()->height() - 4)).block().text() ==
                        QStringLiteral("Ende"));
    }
}

void TestQTextConsole::highlightSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ColourSpans>("spans");
    QTest::addColumn<QString>(
        "colours"); // one letter per shown character: n none, r red, B bright red, g green

    QTest::newRow("the match only") << QStringLiteral("ein Ork da") << ColourSpans{{4, 3, 9, -1}}
                                    << QStringLiteral("nnnnBBBnnn");
    // A span counts shown characters: the colour code in the middle has no width, while the line
    // feed takes one place. Start 1 and length 4 therefore cover "b", "c", the line feed and "d",
    // and "e" is green again.
    QTest::newRow("across a colour code and a line feed")
        << QStringLiteral("aESC[32mbc\nde") << ColourSpans{{1, 4, 9, -1}} << QStringLiteral("nBBBBg");
    // Colour 9 gives bright red and colour 2 green. "a" is covered by the first span, "d" and "e"
    // by the second, and the stream's red returns in "b", "c" and "f".
    QTest::newRow("two spans, the stream's colour around them")
        << QStringLiteral("ESC[31mabcdef") << ColourSpans{{0, 1, 9, -1}, {3, 2, 2, -1}}
        << QStringLiteral("Brrggr");
}

void TestQTextConsole::highlightSpans()
{
    QFETCH(QString, text);
    QFETCH(ColourSpans, spans);
    QFETCH(QString, colours);
    QTextConsole console;
    console.insertAnsiText(esc(text), spans);
    const QString shown = console.toPlainText();
    QCOMPARE(shown.size(), colours.size());
    QString got;
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i) == QLatin1Char('\n')) {
            continue;
        }
        const QString fg = fgName(formatAt(console, i));
        got += fg == QLatin1String("#ff5555")   ? 'B'
               : fg == QLatin1String("#bb0000") ? 'r'
               : fg == QLatin1String("#00bb00") ? 'g'
                                                : 'n';
    }
    QString expected = colours;
    // The loop above skips the line feed, so its letter has to leave the expectation too: "nBBBBg"
    // loses the one at index 3 and becomes "nBBBg". Without a line feed the position given is the
    // end of the string, and remove() does nothing. At most one line feed per row is provided for.
    expected.remove(
        shown.indexOf(QLatin1Char('\n')) >= 0 ? shown.indexOf(QLatin1Char('\n')) : expected.size(), 1);
    QCOMPARE(got, expected);
    // The stream's rendition is not the highlight's: text after it has the stream's colour.
    console.insertAnsiText(QStringLiteral("z"));
    QVERIFY(fgName(formatOfLast(console, QLatin1Char('z'))) != QLatin1String("#ff5555"));
}

void TestQTextConsole::ownCommand()
{
    QTextConsole console;
    console.insertAnsiText(esc(QStringLiteral("ESC[31m> ")));
    console.appendOwnCommand(QStringLiteral("schau"));
    console.insertAnsiText(QStringLiteral("Wald"));
    // The command continues the open prompt line and closes it with a line end of its own, so the
    // next output begins on a new line although the stream sent no line feed.
    QCOMPARE(console.toPlainText(), QStringLiteral("> schau\nWald"));
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('s'))), QStringLiteral("#00bbbb"));
    // The stream goes on in its own rendition.
    QCOMPARE(fgName(formatOfLast(console, QLatin1Char('W'))), QStringLiteral("#bb0000"));
}

void TestQTextConsole::shapingOnlyWhereNeeded()
{
    QTextConsole console;
    QFont f = console.font();
    // The console's font switches shaping off for the whole view. A character format that sets a
    // style strategy of its own overrides this for its run of text.
    f.setStyleStrategy(QFont::PreferNoShaping);
    console.setFont(f);
    const QString arabic = QString::fromUtf8("\u0645\u0631\u062d\u0628\u0627");
    console.insertAnsiText(QString::fromUtf8("Grüße Привет\ne\u0301\n") + arabic + QStringLiteral("\n"));
    const QTextBlock block = console.document()->firstBlock();
    QTextCharFormat plain, marked, joined;
    for (QTextBlock b = block; b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            // The runs are told apart by their text: a combining acute accent, a piece of the
            // Latin line, and the Arabic word, which has to be a fragment of its own for the
            // comparison to hold.
            if (it.fragment().text().contains(QChar(0x0301)))
                marked = it.fragment().charFormat();
            else if (it.fragment().text().contains(QStringLiteral("Grüße")))
                plain = it.fragment().charFormat();
            else if (it.fragment().text() == arabic)
                joined = it.fragment().charFormat();
        }
    }
    // Ordinary text must not carry the property at all. It then follows the view's font, and its
    // runs are not split by formats that differ only in the strategy.
    QVERIFY(!plain.hasProperty(QTextFormat::FontStyleStrategy));
    QVERIFY(marked.hasProperty(QTextFormat::FontStyleStrategy));
    QCOMPARE(marked.fontStyleStrategy(), QFont::PreferDefault);
    // Arabic letters join: they are shaped too.
    QVERIFY(joined.hasProperty(QTextFormat::FontStyleStrategy));
    QCOMPARE(joined.fontStyleStrategy(), QFont::PreferDefault);
}

// Every line is a paragraph of its own and takes its direction from its own text: a Hebrew
// line runs from the right margin, the Latin line after it from the left, and a right-to-left
// override left open at the end of a line mirrors nothing after it.
void TestQTextConsole::directionPerParagraph()
{
    QTextConsole console;
    console.resize(800, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    console.insertAnsiText(hebrew + QStringLiteral("\nHallo Welt\nabc") + QChar(0x202e) +
                           QStringLiteral("def\nHallo Welt\n"));
    const QTextBlock first = console.document()->firstBlock();
    QCOMPARE(first.text(), hebrew);
    QCOMPARE(first.textDirection(), Qt::RightToLeft);
    const QTextBlock second = first.next();
    QCOMPARE(second.text(), QStringLiteral("Hallo Welt"));
    QCOMPARE(second.textDirection(), Qt::LeftToRight);
    // Close to the left margin for the Latin line; the Hebrew line is short and aligned right in a
    // view 800 pixels wide, so its left edge lies well inside.
    QVERIFY(second.layout()->lineAt(0).naturalTextRect().left() < 5);
    QVERIFY(first.layout()->lineAt(0).naturalTextRect().left() > 100);
    // The Hebrew words keep their own order: the first word is drawn right of the second.
    const QTextLine hebrewLine = first.layout()->lineAt(0);
    // Index 0 is the start of the first word and index 6 lies inside the second, after four
    // letters, a space and one letter. Reading from the right, the earlier index has the larger x.
    QVERIFY(hebrewLine.cursorToX(0) > hebrewLine.cursorToX(6));
    // After the override, the next line reads from the left as usual.
    const QTextBlock after = second.next().next();
    QCOMPARE(after.text(), QStringLiteral("Hallo Welt"));
    QVERIFY(after.layout()->lineAt(0).cursorToX(0) < after.layout()->lineAt(0).cursorToX(5));
}

// The console's font asks for no shaping; text drawn that way looks exactly as shaped text
// does, combining marks included.
void TestQTextConsole::lookUnchangedWithoutShaping()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    const QString text =
        QString::fromUtf8("ESC[1;33mDer Wind heult über die Klippen von Skarvenn.ESC[0m Größe, Fuß, Äpfel "
                          "— «Zitat» … ½ € [Ausgänge: norden, süden]\nCombining: e\u0301 a\u0308 "
                          "n\u0303 \u2603\n> ");
    // Image 0 is drawn with the font's default strategy, image 1 with PreferNoShaping; everything
    // else is the same for both.
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
        QTextConsole console;
        console.resize(1200, 200);
        QFont f(QStringLiteral("Consolas"), 13, 1, false);
        if (i == 1)
            f.setStyleStrategy(QFont::PreferNoShaping);
        console.setFont(f);
        console.insertAnsiText(esc(text));
        // grab() renders the widget without it being shown, so the test needs no exposed window.
        images[i] = console.viewport()->grab().toImage();
    }
    QCOMPARE(images[1], images[0]);
}

// A flood: the first lines of an interval enter the document at once, then it waits for the
// interval's end and takes only the newest lines, the ones in between never enter it. The view
// is never kept from drawing (it would show blank where it scrolls), and it shows the newest
// line once the flood is over; the store has every line.
void TestQTextConsole::floodTakesTheNewestLines()
{
    QTextConsole console;
    console.resize(500, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    int blocksChanged = 0;
    // Counts how often the number of paragraphs changes, which shows how many separate edits the
    // flood cost the document.
    connect(console.document(), &QTextDocument::blockCountChanged, &console, [&] { ++blocksChanged; });
    int line = 0;
    for (int chunk = 0; chunk < 50; ++chunk) {
        QString text;
        for (int i = 0; i < 100; ++i, ++line)
            text += QStringLiteral("Zeile %1\n").arg(line);
        console.insertAnsiText(text);
        QVERIFY(console.viewport()->updatesEnabled());
    }
    // Within one interval only the first few chunks entered the document.
    QVERIFY2(console.lineCount() <= QTextConsole::FloodLinesPerInterval + 101,
             qPrintable(QString::number(console.lineCount())));
    QVERIFY(!console.toPlainText().contains(QStringLiteral("Zeile %1").arg(line - 1)));
    // The store does not wait for the interval: all 5000 lines are in it before the document has
    // caught up.
    QCOMPARE(console.scrollback()->lineCount(), qint64(line));
    // At the interval's end the newest lines come, the flood's middle never did.
    QTRY_VERIFY(console.toPlainText().endsWith(QStringLiteral("Zeile %1\n").arg(line - 1)));
    QVERIFY(!console.toPlainText().contains(QStringLiteral("Zeile 2500\n")));
    QVERIFY(console.lineCount() < 1000);
    QVERIFY(blocksChanged < 10);
    // A line after a quiet spell shows at once.
    QTest::qWait(2 * QTextConsole::PaintIntervalMs);
    console.insertAnsiText(QStringLiteral("Ruhe\n"));
    QVERIFY(console.toPlainText().endsWith(QStringLiteral("Ruhe\n")));
}

// Supplies main() with an application object for the widgets and runs the test class. The moc
// output is included after it because a class with Q_OBJECT that is defined in a .cpp file needs
// its meta-object code compiled where the definition is visible.
QTEST_MAIN(TestQTextConsole)
#include "tst_qtextconsole.moc"
