// The console's screen lines against those of a plain QTextBrowser that holds every received
// line as a paragraph of its own: the same breaks, the same places, the same spacing, for
// colour-dense rows, long descriptions, Cyrillic, Arabic, Hebrew and a right-to-left override
// left open, fed one line per read and a thousand lines per read.

#include "console/QTextConsole.h"
#include "scrollback/ScrollbackStore.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace
{

// The lines of the stream, escape codes and all; `count` of them, the kinds taking turns.
QStringList receivedLines(const QString &kind, int count)
{
    const QString esc(QChar(0x1b));
    QStringList lines;
    for (int n = 0; n < count; ++n) {
        QString line;
        if (kind == QLatin1String("dense colour")) {
            for (int c = 0; c < 36; ++c)
                line += esc + QStringLiteral("[%1m%2").arg(31 + (n + c) % 7).arg(QChar(ushort('A' + c % 26)));
            line += esc + QStringLiteral("[0m");
        } else if (kind == QLatin1String("900 characters")) {
            while (line.size() < 900)
                line += QStringLiteral("Der Wind heult über die Klippen von Skarvenn, ") + esc +
                        QStringLiteral("[32mMoos") + esc + QStringLiteral("[0m wächst. ");
            line.truncate(900);
        } else if (kind == QLatin1String("cyrillic")) {
            line = QStringLiteral("Путник %1 входит в ").arg(n) + esc + QStringLiteral("[33mтаверну") + esc +
                   QStringLiteral("[0m и заказывает квас у хозяина.");
        } else if (kind == QLatin1String("arabic")) {
            line = QString::fromUtf8("مرحبا بك في المدينة، أيها المسافر ") + QString::number(n);
        } else if (kind == QLatin1String("right-to-left override")) {
            line = QStringLiteral("Zeile %1 abc").arg(n) + QChar(0x202e) + QStringLiteral("def ghi");
        } else if (kind == QLatin1String("hebrew")) {
            line = QString::fromUtf8("שלום עולם, זוהי שורה ") + QString::number(n) + QStringLiteral(" Hallo");
        } else {
            // All of them in turn.
            static const char *const kinds[] = {"dense colour", "900 characters",         "cyrillic",
                                                "arabic",       "right-to-left override", "hebrew"};
            line = receivedLines(QLatin1String(kinds[n % 6]), n + 1).last();
        }
        lines << line;
    }
    return lines;
}

// The reference: a plain QTextBrowser, every received line from `from` on inserted as a
// paragraph of its own, each stretch between SGR sequences in its colour (the lines before
// `from` only set the colours).
void fillReference(QTextBrowser &view, const QStringList &lines, int from)
{
    static const QRegularExpression sgr(QStringLiteral("\\x1b\\[([0-9;]*)m"));
    QTextCursor cursor(view.document());
    QTextCharFormat format;
    for (int n = 0; n < lines.size(); ++n) {
        const bool shown = n >= from;
        if (n > from)
            cursor.insertBlock();
        const QString &line = lines.at(n);
        int at = 0;
        for (QRegularExpressionMatchIterator it = sgr.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (shown)
                cursor.insertText(line.mid(at, m.capturedStart() - at), format);
            const int code = m.captured(1).toInt();
            if (code == 0) {
                // Code 0 drops the colours and sets the weight to normal.
                format = QTextCharFormat();
                format.setFontWeight(QFont::Normal);
            } else
                format.setForeground(QColor(QRgb(code == 31 ? 0xbb0000 : 0x00bb00)));
            at = m.capturedEnd();
        }
        if (shown)
            cursor.insertText(line.mid(at), format);
    }
}

struct ScreenLine {
    int start, length, x, width, y;
    bool operator==(const ScreenLine &o) const
    {
        return start == o.start && length == o.length && x == o.x && width == o.width && y == o.y;
    }
};

QVector<ScreenLine> screenLines(const QTextBlock &block, qreal top)
{
    QVector<ScreenLine> out;
    const QTextLayout *layout = block.layout();
    const qreal blockTop = block.document()->documentLayout()->blockBoundingRect(block).top() - top;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        out.append(ScreenLine{line.textStart(), line.textLength(), qRound(line.naturalTextRect().x()),
                              qRound(line.naturalTextWidth()), qRound(blockTop + line.y())});
    }
    return out;
}

QString describe(const QVector<ScreenLine> &lines)
{
    QStringList parts;
    for (const ScreenLine &l : lines)
        parts << QStringLiteral("[%1+%2 x%3 w%4 y%5]")
                     .arg(l.start)
                     .arg(l.length)
                     .arg(l.x)
                     .arg(l.width)
                     .arg(l.y);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestConsoleLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsOneParagraphPerLine_data();
    void sameAsOneParagraphPerLine();
};

void TestConsoleLines::initTestCase()
{
    QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf")) >= 0);
}

void TestConsoleLines::sameAsOneParagraphPerLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("linesPerRead");
    for (const char *kind : {"dense colour", "900 characters", "cyrillic", "arabic", "right-to-left override",
                             "hebrew", "all kinds in turn"}) {
        for (const int perRead : {1, 1000})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 per read").arg(QLatin1String(kind)).arg(perRead)))
                << QString::fromLatin1(kind) << perRead;
    }
}

void TestConsoleLines::sameAsOneParagraphPerLine()
{
    QFETCH(QString, kind);
    QFETCH(int, linesPerRead);
    // A read of a thousand lines and one more, or 150 reads of a line; the newest lines are
    // compared (every paragraph is laid out by itself, so the ones before change nothing of
    // theirs).
    const QStringList lines = receivedLines(kind, linesPerRead == 1 ? 150 : 1001);
    constexpr int Compared = 120;

    // The console as the window sets it up: Consolas without shaping, shaping given back where
    // the text needs it.
    QFont consoleFont(QStringLiteral("Consolas"), 13, 1, false);
    QFont plainFont = consoleFont;
    consoleFont.setStyleStrategy(QFont::PreferNoShaping);
    QTextConsole console;
    QTextBrowser reference;
    console.setFont(consoleFont);
    reference.setFont(plainFont);
    for (QTextBrowser *view : {static_cast<QTextBrowser *>(&console), &reference}) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->resize(900, 500);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }

    for (int n = 0; n < lines.size(); n += linesPerRead)
        console.insertAnsiText(lines.mid(n, linesPerRead).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    const int firstCompared = lines.size() - Compared;
    fillReference(reference, lines, firstCompared);
    QTRY_COMPARE(console.scrollback()->lineCount(), qint64(lines.size()));
    // The console catches up with the store within a paint interval: its last whole line is
    // the newest received one.
    auto newestShown = [&console] {
        qint64 line = -1;
        int column = 0;
        console.placeOf(console.document()->lastBlock().previous().position(), &line, &column);
        return line;
    };
    QTRY_COMPARE(newestShown(), qint64(lines.size() - 1));
    QCOMPARE(console.viewport()->width(), reference.viewport()->width());

    // The console's paragraphs of the compared lines against the reference's of the same lines.
    qint64 first = -1;
    int column = 0;
    QVERIFY(console.placeOf(0, &first, &column));
    QTextBlock firstShown = console.document()->firstBlock();
    for (qint64 n = first; n < firstCompared && firstShown.isValid(); ++n)
        firstShown = firstShown.next();
    const QTextBlock firstReference =
        reference.document()->findBlockByNumber(int(qMax<qint64>(0, first - firstCompared)));
    const qreal consoleTop = console.document()->documentLayout()->blockBoundingRect(firstShown).top();
    const qreal referenceTop =
        reference.document()->documentLayout()->blockBoundingRect(firstReference).top();
    int compared = 0;
    QTextBlock mine = firstShown;
    for (QTextBlock theirs = firstReference; theirs.isValid() && mine.isValid() && mine.next().isValid();
         theirs = theirs.next(), mine = mine.next(), ++compared) {
        QCOMPARE(mine.text(), theirs.text());
        QCOMPARE(mine.textDirection(), theirs.textDirection());
        const QVector<ScreenLine> a = screenLines(mine, consoleTop);
        const QVector<ScreenLine> b = screenLines(theirs, referenceTop);
        QVERIFY2(a == b, qPrintable(QStringLiteral("line %1: %2 against %3")
                                        .arg(first + compared)
                                        .arg(describe(a), describe(b))));
    }
    QVERIFY2(compared >= Compared - 1, qPrintable(QString::number(compared)));
}

QTEST_MAIN(TestConsoleLines)
#include "tst_consolelines.moc"
