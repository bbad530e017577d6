// What the accessibility bus gets from a field that hides its input: the events as the bus
// filter hands them on to the platform bridge, caught by an update handler installed before it
// (where the bridge would be), with accessibility on as a screen reader switches it on (an
// accessibility bus of its own, tools/x11-run.sh --atspi).

#include "access/BusFilter.h"
#include "input/QCmdWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace
{

struct Seen {
    QAccessible::Event type;
    QObject *object;
    QString text; // inserted and removed text of a text event
    int position; // of the change, or of the caret
    int cursor;
};

QList<Seen> &seen()
{
    static QList<Seen> list;
    return list;
}

// Where the platform bridge would be.
void bridge(QAccessibleEvent *event)
{
    Seen s{event->type(), event->object(), QString(), -1, -1};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        s.text = e->textInserted();
        s.position = e->changePosition();
        s.cursor = e->cursorPosition();
        break;
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        s.text = e->textRemoved();
        s.position = e->changePosition();
        s.cursor = e->cursorPosition();
        break;
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        s.text = e->textRemoved() + e->textInserted();
        s.position = e->changePosition();
        s.cursor = e->cursorPosition();
        break;
    }
    case QAccessible::TextCaretMoved:
        s.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        s.position = e->selectionStart();
        s.cursor = e->selectionEnd();
        break;
    }
    default:
        break;
    }
    seen().append(s);
}

bool isText(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

QString describe(const Seen &s)
{
    return QStringLiteral("event 0x%1 text \"%2\" at %3, cursor %4")
        .arg(int(s.type), 0, 16)
        .arg(s.text)
        .arg(s.position)
        .arg(s.cursor);
}

} // namespace

class TestBusFilter : public QObject
{
    Q_OBJECT

    // The field under test and its line edit (the command line's own, or the field itself).
    std::unique_ptr<QWidget> m_field;
    QLineEdit *m_edit = nullptr;

    void makeField(bool commandLine)
    {
        if (commandLine) {
            auto *cmd = new QCmdWidget;
            cmd->setEditable(true); // as the window's form makes it
            cmd->setSecret(true);
            m_field.reset(cmd);
            m_edit = cmd->lineEdit();
        } else {
            auto *edit = new QLineEdit;
            edit->setEchoMode(QLineEdit::Password);
            m_field.reset(edit);
            m_edit = edit;
        }
        m_field->show();
        QApplication::setActiveWindow(m_field.get());
        m_edit->setFocus();
    }

    // What the player does to the field: typing, pasting, deleting, selecting, moving.
    void play(const QString &how)
    {
        if (how == QLatin1String("typed")) {
            QTest::keyClicks(m_edit, QStringLiteral("geheim42"));
        } else if (how == QLatin1String("pasted")) {
            m_edit->insert(QStringLiteral("geheim42"));
        } else if (how == QLatin1String("deleted")) {
            m_edit->insert(QStringLiteral("geheim42"));
            QTest::keyClick(m_edit, Qt::Key_Backspace);
            QTest::keyClick(m_edit, Qt::Key_Home);
            QTest::keyClick(m_edit, Qt::Key_Delete);
        } else if (how == QLatin1String("replaced")) {
            m_edit->insert(QStringLiteral("geheim42"));
            m_edit->selectAll();
            m_edit->insert(QStringLiteral("Drache77"));
        } else if (how == QLatin1String("moved")) {
            m_edit->insert(QStringLiteral("geheim42"));
            QTest::keyClick(m_edit, Qt::Key_Home);
            QTest::keyClick(m_edit, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(m_edit, Qt::Key_End);
        }
    }

private slots:
    void initTestCase()
    {
        QAccessible::installUpdateHandler(&bridge);
        BusFilter::install();
        // Qt asks the accessibility bus whether a screen reader is on, and waits for the answer.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
    }

    void init() { seen().clear(); }

    void cleanup()
    {
        m_field.reset();
        m_edit = nullptr;
    }

    // Every text event of a field that hides its input carries the one mask at the start,
    // whatever was typed, and its caret and selection stay at the start too: nothing on the
    // bus counts the characters.
    void hiddenInputCarriesOneMask_data()
    {
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<QString>("how");
        for (const bool commandLine : {false, true}) {
            const char *field = commandLine ? "secret command line" : "password field";
            for (const char *how : {"typed", "pasted", "deleted", "replaced", "moved"})
                QTest::addRow("%s, %s", field, how) << commandLine << QString::fromLatin1(how);
        }
    }

    void hiddenInputCarriesOneMask()
    {
        QFETCH(bool, commandLine);
        QFETCH(QString, how);
        makeField(commandLine);
        seen().clear();
        play(how);
        QVERIFY(!m_edit->text().isEmpty());

        int texts = 0;
        for (const Seen &s : qAsConst(seen())) {
            if (s.object != m_edit)
                continue;
            if (isText(s.type)) {
                ++texts;
                QVERIFY2(s.text == BusFilter::Mask || s.text == BusFilter::Mask + BusFilter::Mask,
                         qPrintable(describe(s)));
                QVERIFY2(s.position == 0 && s.cursor == 0, qPrintable(describe(s)));
            } else if (s.type == QAccessible::TextCaretMoved || s.type == QAccessible::TextSelectionChanged) {
                QVERIFY2(s.cursor <= 0 && s.position <= 0, qPrintable(describe(s)));
            }
        }
        QVERIFY(texts > 0);
        QCOMPARE(BusFilter::Mask, QStringLiteral("*"));
    }

    // A field that shows its text is left alone: the events arrive as Qt made them.
    void visibleInputPassesUnchanged()
    {
        QLineEdit edit;
        edit.show();
        seen().clear();
        edit.insert(QStringLiteral("schau"));
        edit.insert(QStringLiteral(" mich an"));
        QStringList inserted;
        QList<int> positions;
        for (const Seen &s : qAsConst(seen())) {
            if (s.object == &edit && s.type == QAccessible::TextInserted) {
                inserted << s.text;
                positions << s.position;
            }
        }
        QCOMPARE(inserted, (QStringList{QStringLiteral("schau"), QStringLiteral(" mich an")}));
        QCOMPARE(positions, (QList<int>{0, 5}));
    }

    // The command line's value while it hides its input: the one mask, or nothing for nothing.
    void secretCommandLineValue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one character") << QStringLiteral("g") << QStringLiteral("*");
        QTest::newRow("a password") << QStringLiteral("geheim42") << QStringLiteral("*");
        QTest::newRow("a long one") << QString(300, QLatin1Char('x')) << QStringLiteral("*");
    }

    void secretCommandLineValue()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        makeField(true);
        m_edit->setText(typed);
        // The line becomes a new object to the bus when it turns into a password field or
        // back, so its interface is asked for at each look.
        const auto shown = [this] {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_field.get());
            return iface ? iface->text(QAccessible::Value) : QStringLiteral("(none)");
        };
        QCOMPARE(shown(), value);
        // The echo coming back keeps text typed under the mask masked; once the line has been
        // emptied, what is typed shows as typed.
        static_cast<QCmdWidget *>(m_field.get())->setSecret(false);
        QCOMPARE(shown(), value);
        m_edit->clear();
        m_edit->setText(typed);
        QCOMPARE(shown(), typed);
    }

    // While the focus moves by Tab, neither field's caret or selection goes out: the field
    // left drops its selection, the field reached selects its text, and the focus event says
    // it all. Afterwards the caret is followed again.
    void focusChangeIsOneEvent()
    {
        QWidget form;
        auto *first = new QLineEdit(QStringLiteral("Angriff"), &form);
        auto *second = new QLineEdit(QStringLiteral("toete ork"), &form);
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QTRY_VERIFY(form.isActiveWindow());
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QCoreApplication::processEvents();

        seen().clear();
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(second->hasSelectedText());
        QList<QAccessible::Event> types;
        for (const Seen &s : seen()) {
            if (s.object == first || s.object == second)
                types << s.type;
        }
        QCOMPARE(types, QList<QAccessible::Event>{QAccessible::Focus});

        // Afterwards the caret is followed again.
        seen().clear();
        QTest::keyClick(second, Qt::Key_Home);
        int carets = 0;
        for (const Seen &s : seen())
            carets += s.type == QAccessible::TextCaretMoved && s.object == second;
        QCOMPARE(carets, 1);
    }
};

QTEST_MAIN(TestBusFilter)
#include "tst_busfilter.moc"
