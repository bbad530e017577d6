// The output views' text as assistive technology reads it (OutputAccessible): the line, word or
// character at, before and after a position, from a document of paragraphs and of lines kept
// together in one paragraph (line separators), as the console holds them.

#include "access/AccessFactory.h"
#include "console/QTextConsole.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

// Checks the text interface of a read-only console view against one small fixed text. The factory
// goes in once, then each test gets a fresh view and the text interface queried from it, which the
// tests share through a member. One test runs a table of boundary types and offsets through the
// at, before and after lookups; the other moves caret and selection through the interface and
// reads the results back.
class TestOutputAccessible : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTextConsole> m_view;
    QAccessibleTextInterface *m_text = nullptr;

private slots:
    // The factory has to be in place before init() first queries a view, since Qt keeps the
    // interface it made for an object and hands it out again.
    void initTestCase() { AccessFactory::install(); }

    void init()
    {
        m_view = std::make_unique<QTextConsole>();
        m_view->resize(800, 400);
        // "Wind" and "Regen" share a paragraph, as lines that came together do.
        m_view->setPlainText(QStringLiteral("Der Wind\u2028Regen fällt\nDrei"));
        m_view->show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().readOnly && iface->state().multiLine);
        // Belongs to the view's accessible interface, so it is good only while this view lives;
        // init() fetches it anew for every data row.
        m_text = iface->textInterface();
        QVERIFY(m_text);
    }

    void cleanup() { m_view.reset(); }

    // Offsets in the text: "Der Wind" is 0 to 7, the separator 8, "Regen fällt" 9 to 19, the
    // paragraph end 20, "Drei" 21 to 24. Both kinds of break are expected as "\n", and a line
    // includes the break that ends it.
    void units_data()
    {
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const int line = QAccessible::LineBoundary;
        QTest::newRow("first line") << line << 2 << "Der Wind\n"
                                    << ""
                                    << "Regen fällt\n";
        QTest::newRow("a line after a separator") << line << 10 << "Regen fällt\n"
                                                  << "Der Wind\n"
                                                  << "Drei";
        QTest::newRow("the last line") << line << 22 << "Drei"
                                       << "Regen fällt\n"
                                       << "";
        // 99 lies beyond the 25 characters and gives the same answers as an offset in the last
        // line.
        QTest::newRow("past the end") << line << 99 << "Drei"
                                      << "Regen fällt\n"
                                      << "";
        QTest::newRow("paragraph") << int(QAccessible::ParagraphBoundary) << 2 << "Der Wind\nRegen fällt\n"
                                   << ""
                                   << "Drei";
        QTest::newRow("word") << int(QAccessible::WordBoundary) << 5 << "Wind"
                              << " "
                              << "\n";
        // A break counts as a word of its own: offset 8 is the separator, between "Wind" and
        // "Regen".
        QTest::newRow("word after a separator") << int(QAccessible::WordBoundary) << 8 << "\n"
                                                << "Wind"
                                                << "Regen";
        QTest::newRow("character") << int(QAccessible::CharBoundary) << 4 << "W"
                                   << " "
                                   << "i";
    }

    void units()
    {
        QFETCH(int, boundary);
        QFETCH(int, offset);
        const auto type = QAccessible::TextBoundaryType(boundary);
        int start = -1, end = -1;
        QTEST(m_text->textAtOffset(offset, type, &start, &end), "at");
        QVERIFY(start <= end);
        // The reported range must fetch the same text as the lookup itself.
        QCOMPARE(m_text->text(start, end), m_text->textAtOffset(offset, type, &start, &end));
        QTEST(m_text->textBeforeOffset(offset, type, &start, &end), "before");
        QTEST(m_text->textAfterOffset(offset, type, &start, &end), "after");
    }

    void caretAndSelection()
    {
        // 8 + 1 + 11 + 1 + 4: each break counts as one character.
        QCOMPARE(m_text->characterCount(), 25);
        m_text->setCursorPosition(9);
        QCOMPARE(m_text->cursorPosition(), 9);
        QCOMPARE(m_view->textCursor().position(), 9);
        // The end is exclusive: 4 to 8 takes characters 4 to 7.
        m_text->setSelection(0, 4, 8);
        int start = 0, end = 0;
        m_text->selection(0, &start, &end);
        QCOMPARE(m_text->selectionCount(), 1);
        QCOMPARE(m_text->text(start, end), QStringLiteral("Wind"));
        m_text->removeSelection(0);
        QCOMPARE(m_text->selectionCount(), 0);
        // Offsets out of range are held to the text.
        QCOMPARE(m_text->text(-5, 3), QStringLiteral("Der"));
        QCOMPARE(m_text->text(21, 500), QStringLiteral("Drei"));
    }
};

QTEST_MAIN(TestOutputAccessible)
#include "tst_outputaccessible.moc"
