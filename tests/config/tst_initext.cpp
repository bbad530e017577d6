// The settings files' text as written: IniText::escaped() against what QSettings itself writes
// (each value written by QSettings into a file of its own, its line read back), the raw values
// of a group as a player writes them, and the lines QSettings cannot read.

#include "config/IniText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Values = QMap<QString, QString>;

// The escaping test takes its expected bytes from a live QSettings, so it follows what the Qt in
// use really writes; the other two tests compare IniText with results spelled out in their tables.
// Each slot ending in _data fills the rows for the slot of the same name, which Qt Test then runs
// once per row.
class TestIniText : public QObject
{
    Q_OBJECT

private slots:
    void escapedAsQSettingsWrites_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("teilt Dir mit");
        QTest::newRow("umlauts") << QStringLiteral("Ausrüstung für Zwölf");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("backslashes") << QStringLiteral("^(\\w+\\s?)+$");
        QTest::newRow("a doubled backslash") << QStringLiteral("C:\\\\Users");
        QTest::newRow("quotes") << QStringLiteral("sagt \"hallo\"");
        // QSettings reads an unquoted comma as a list separator, so this value must be written in
        // double quotes to come back as one string.
        QTest::newRow("comma") << QStringLiteral("a{1,3}");
        QTest::newRow("semicolon") << QStringLiteral("x;y");
        QTest::newRow("equals sign") << QStringLiteral("a=b");
        QTest::newRow("leading blank") << QStringLiteral(" vorn");
        QTest::newRow("trailing blank") << QStringLiteral("hinten ");
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("line feed and return") << QStringLiteral("a\nb\rc");
        QTest::newRow("bell, form feed, vertical tab") << QStringLiteral("\a\f\v");
        QTest::newRow("backspace") << QStringLiteral("\bDrache\b");
        // The literal is split because a hex escape in C++ swallows every hex digit after it; the
        // value is three characters, ESC, 1 and b. The written form has the same trap: the 1 and
        // the b must be escaped too, or a reader would take them into the number before them.
        QTest::newRow("escape then a hex digit") << QStringLiteral("\x1b"
                                                                   "1b");
        QTest::newRow("escape then other text") << QStringLiteral("\x1b[31m");
        // The NUL comes from a QChar because "\07" in one literal would be an octal escape for a
        // single character, not a NUL followed by 7.
        QTest::newRow("NUL then a digit") << (QString(QChar(0)) + QStringLiteral("7"));
        // QSettings marks encoded values with a leading @, so a string that starts with one gets
        // it doubled. Further inside, as in the next row, it has no special meaning.
        QTest::newRow("at sign first") << QStringLiteral("@Regel");
        QTest::newRow("at sign inside") << QStringLiteral("Mira@Skarvenn");
        QTest::newRow("everything") << QStringLiteral(" \"a,b\";\\d+\t@ ");
    }

    void escapedAsQSettingsWrites()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("t.kv"));
        {
            // The object has a block of its own because its destructor writes the pending value to
            // disk; the file may be read only after that.
            QSettings s(path, QSettings::IniFormat);
            s.setIniCodec("UTF-8");
            s.setValue(QStringLiteral("Regeln/1/pattern"), value);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray written;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The first part of the key becomes the section [Regeln] and the remaining slash is
            // written as a backslash. Splitting at line feeds works because a line feed inside the
            // value is written as an escape.
            if (line.startsWith("1\\pattern="))
                written = line.mid(int(qstrlen("1\\pattern=")));
        }
        QCOMPARE(IniText::escaped(value), written);
        // And what it reads back as is the value.
        QSettings again(path, QSettings::IniFormat);
        again.setIniCodec("UTF-8");
        QCOMPARE(again.value(QStringLiteral("Regeln/1/pattern")).toString(), value);
    }

    void rawValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("group");
        QTest::addColumn<Values>("values");
        QTest::newRow("as a player writes a pattern")
            << QByteArray("[Regeln]\n1\\pattern=^(\\w+\\s?)+$\n1\\regex=1\nsize=1\n")
            << QStringLiteral("Regeln")
            << Values{{"1/pattern", "^(\\w+\\s?)+$"}, {"1/regex", "1"}, {"size", "1"}};
        QTest::newRow("commas, semicolons and quotes stay")
            << QByteArray("[Regeln]\n1/pattern=a{1,3};b \"c\"\n") << QStringLiteral("Regeln")
            << Values{{"1/pattern", "a{1,3};b \"c\""}};
        // Key and value are both trimmed, the carriage return included, and the backslash in the
        // key comes back as a slash.
        QTest::newRow("blanks round the value go")
            << QByteArray("[Regeln]\n  2\\pattern =  Troll  \r\n") << QStringLiteral("Regeln")
            << Values{{"2/pattern", "Troll"}};
        QTest::newRow("other groups, comments and blank lines are not the group's")
            << QByteArray("[Anzeige]\nfolded=1\n[Regeln]\n; ein Kommentar\n\n# noch einer\n1\\pattern=Ork\n"
                          "[Sprache]\n1\\pattern=nein\n")
            << QStringLiteral("Regeln") << Values{{"1/pattern", "Ork"}};
        QTest::newRow("the group twice, a key twice: the last value")
            << QByteArray("[Regeln]\n1\\pattern=alt\n[Anzeige]\necho=1\n[Regeln]\n1\\pattern=neu\n")
            << QStringLiteral("Regeln") << Values{{"1/pattern", "neu"}};
        QTest::newRow("UTF-8") << QByteArray("[Regeln]\n1\\pattern=Ausrüstung\n") << QStringLiteral("Regeln")
                               << Values{{"1/pattern", "Ausrüstung"}};
        QTest::newRow("no such group")
            << QByteArray("[Anzeige]\nfolded=1\n") << QStringLiteral("Regeln") << Values{};
        // A line with an empty key and one with no equals sign are skipped, and reading goes on to
        // the entry after them.
        QTest::newRow("lines without a key") << QByteArray("[Regeln]\n=wert\nkaputt\n1\\pattern=Ork\n")
                                             << QStringLiteral("Regeln") << Values{{"1/pattern", "Ork"}};
    }

    void rawValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, group);
        // QFETCH is a macro, so the map type needs the alias: the comma in its template arguments
        // would split it in two.
        QFETCH(Values, values);
        QCOMPARE(IniText::rawValues(file, group), values);
    }

    void damagedLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Lines count from 1, blank lines and comments included; 0 means that no line is damaged.
        QTest::addColumn<int>("line");
        QTest::newRow("a file of ours")
            << QByteArray("[Anzeige]\nfolded=1\n\n; Kommentar\n# auch\n[Regeln]\nsize=0\n") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("windows line ends") << QByteArray("[Anzeige]\r\nfolded=1\r\n") << 0;
        QTest::newRow("a line without a key") << QByteArray("[Anzeige]\nfolded=1\nkaputt\n") << 3;
        QTest::newRow("a header without its bracket")
            << QByteArray("[Anzeige]\nfolded=1\n[Regeln\nsize=0\n") << 3;
        QTest::newRow("not UTF-8") << QByteArray("[Anzeige]\necho=1\nfolded=\xff\xfe\n") << 3;
        // The byte c3 opens a two-byte character whose second byte never comes. The last line is
        // checked although no line feed ends it.
        QTest::newRow("a character cut at the end") << QByteArray("[Anzeige]\necho=\xc3") << 2;
        // The split keeps the E out of the hex escape, and the explicit length takes all seven
        // bytes without relying on a terminator.
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01",
                                              7)
                                << 1;
    }

    void damagedLine()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QCOMPARE(IniText::damagedLine(file), line);
    }
};

QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
