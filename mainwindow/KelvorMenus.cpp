// The menu actions of the main window: the version line and about dialog, the two help
// texts and the settings dialog.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "BuildInfo.h"
#include "dialogs/Info.h"
#include "dialogs/Settings.h"

#include <QStringList>

namespace
{

// The help texts are printed exactly as they stand here: the lines are joined by single
// line feeds, so a leading or trailing empty entry is a leading or trailing line feed.
// clang-format off
const QStringList &funktionenLines()
{
    static const QStringList lines = {
        QString(),
        QString(),
        QStringLiteral("<Kelvor> Funktionen: "),
        QStringLiteral("<Kelvor> ==========="),
        QString(),
        QStringLiteral("<Kelvor> => Scrollrad in der Konsole scrollt durch die Ausgabe"),
        QStringLiteral("<Kelvor> => Strg + Scrollrad vergrößert/verkleinert die Schriftgröße"),
        QStringLiteral("<Kelvor> => Cursortasten navigieren durch die Befehlshistory"),
        QStringLiteral("<Kelvor> => Änderungen von Adresse, Port und TLS werden automatisch sofort gespeichert"),
        QStringLiteral("<Kelvor> => Änderungen im Einstellungsmenü werden automatisch sofort gespeichert"),
        QStringLiteral("<Kelvor> => In den Einstellungen können Befehle auf den Buttons mit ';' verkettet werden."),
        QStringLiteral("           z.B. 'sag test;sag test2'"),
        QStringLiteral("<Kelvor> => Wenn Logging gewünscht ist, muss das bei jeder neuen Sitzung neu aktiviert werden."),
        QStringLiteral("<Kelvor> => Die Eingabezeile wertet Zahlen nur von der Zahlenreihe aus."),
        QStringLiteral("           Der Nummernblock ist für die Navigation reserviert."),
        QStringLiteral("<Kelvor> => !!! Autologin funktioniert nur MIT hinterlegten Logindaten!"),
        QStringLiteral("<Kelvor> => !!! TLS funktioniert nur, wenn es der Server unterstützt!"),
        QStringLiteral("<Kelvor> => Die config-Datei Kelvor.kv liegt unter /bin."),
        QStringLiteral("           Z.B. für Backups wichtig."),
    };
    return lines;
}

const QStringList &navigationLines()
{
    static const QStringList lines = {
        QString(),
        QString(),
        QStringLiteral("<Kelvor> Navigation: "),
        QStringLiteral("<Kelvor> ==========="),
        QString(),
        QStringLiteral("<Kelvor> => Navigiert wird mit dem Nummernblock (NUM muss aktiv sein)"),
        QStringLiteral("<Kelvor> => Die Eingaben können mit Strg und Alt modifiziert werden"),
        QString(),
        QStringLiteral("<Kelvor> => 7 = nordwesten"),
        QStringLiteral("<Kelvor> => 8 = norden"),
        QStringLiteral("<Kelvor> => 9 = nordosten"),
        QStringLiteral("<Kelvor> => 6 = osten"),
        QStringLiteral("<Kelvor> => 3 = südosten"),
        QStringLiteral("<Kelvor> => 2 = süden"),
        QStringLiteral("<Kelvor> => 1 = südwesten"),
        QStringLiteral("<Kelvor> => 4 = westen"),
        QString(),
        QStringLiteral("<Kelvor> => Strg + 5 = unten"),
        QStringLiteral("<Kelvor> => Strg + 7 = nordwestunten"),
        QStringLiteral("<Kelvor> => Strg + 8 = nordunten"),
        QStringLiteral("<Kelvor> => Strg + 9 = nordostunten"),
        QStringLiteral("<Kelvor> => Strg + 6 = ostunten"),
        QStringLiteral("<Kelvor> => Strg + 3 = südostunten"),
        QStringLiteral("<Kelvor> => Strg + 2 = südunten"),
        QStringLiteral("<Kelvor> => Strg + 1 = südwestunten"),
        QStringLiteral("<Kelvor> => Strg + 4 = westunten"),
        QString(),
        QStringLiteral("<Kelvor> => Alt + 5 = oben"),
        QStringLiteral("<Kelvor> => Alt + 7 = nordwestoben"),
        QStringLiteral("<Kelvor> => Alt + 8 = nordoben"),
        QStringLiteral("<Kelvor> => Alt + 9 = nordostoben"),
        QStringLiteral("<Kelvor> => Alt + 6 = ostoben"),
        QStringLiteral("<Kelvor> => Alt + 3 = südostoben"),
        QStringLiteral("<Kelvor> => Alt + 2 = südoben"),
        QStringLiteral("<Kelvor> => Alt + 1 = südwestoben"),
        QStringLiteral("<Kelvor> => Alt + 4 = westoben"),
        QString(),
        QString(),
    };
    return lines;
}

// clang-format on

} // namespace

void Kelvor::openInfo()
{
    // Plain insertion on purpose: our own texts are neither ANSI-rendered nor logged.
    const QString line = QStringLiteral("\n<Kelvor> Skarvenn Kelvor Version %1 %2\n\n")
                             .arg(QString::fromUtf8(BuildInfo::Version))
                             .arg(QString::fromUtf8(BuildInfo::Description));
    session->showNote(line);
    moveCursorToEnd();
    info->exec();
}

void Kelvor::openFunktionen()
{
    session->showNote(funktionenLines().join(QLatin1Char('\n')));
    ui->txtConsole->scrollToBottom();
    moveCursorToEnd();
}

void Kelvor::openNavigation()
{
    session->showNote(navigationLines().join(QLatin1Char('\n')));
    ui->txtConsole->scrollToBottom();
    moveCursorToEnd();
}

void Kelvor::openSettings()
{
    // The dialog saves every edit at once; its result does not matter. Captions and theme
    // are brought up to date only after it has closed.
    settingsDialog->exec();
    LoadButtonTexts();
    SetMode();
    tellSettingsNotices();
}
