/*
 * Holds the expected console output for the two help keys and the about action as functions that
 * each return a fresh QString. The tests compare these strings character for character with what
 * the console gained. Trailing spaces, blank lines and the presence or absence of a final line
 * feed are therefore part of the expectation.
 */
#pragma once

// The two help texts as the player must see them, written out line by line. Kept apart from
// the program's own copy so that a slip on either side shows up as a difference.

#include <QString>

namespace HelpTexts
{

// clang-format off
inline QString funktionen()
{
    // Adjacent literals are joined into one, so each source line stands for one printed line. The
    // text has 18 line feeds and none after the last line; splitting it at the line feeds gives 19
    // pieces, the count helpText_data() states. Adding or removing a line here means changing that
    // count and the list of indented lines there.
    return QStringLiteral(
        "\n"
        "\n"
        "<Kelvor> Funktionen: \n"
        "<Kelvor> ===========\n"
        "\n"
        "<Kelvor> => Scrollrad in der Konsole scrollt durch die Ausgabe\n"
        "<Kelvor> => Strg + Scrollrad vergrößert/verkleinert die Schriftgröße\n"
        "<Kelvor> => Cursortasten navigieren durch die Befehlshistory\n"
        "<Kelvor> => Änderungen von Adresse, Port und TLS werden automatisch sofort gespeichert\n"
        "<Kelvor> => Änderungen im Einstellungsmenü werden automatisch sofort gespeichert\n"
        "<Kelvor> => In den Einstellungen können Befehle auf den Buttons mit ';' verkettet werden.\n"
        "           z.B. 'sag test;sag test2'\n"
        "<Kelvor> => Wenn Logging gewünscht ist, muss das bei jeder neuen Sitzung neu aktiviert werden.\n"
        "<Kelvor> => Die Eingabezeile wertet Zahlen nur von der Zahlenreihe aus.\n"
        "           Der Nummernblock ist für die Navigation reserviert.\n"
        "<Kelvor> => !!! Autologin funktioniert nur MIT hinterlegten Logindaten!\n"
        "<Kelvor> => !!! TLS funktioniert nur, wenn es der Server unterstützt!\n"
        "<Kelvor> => Die config-Datei Kelvor.kv liegt unter /bin.\n"
        "           Z.B. für Backups wichtig.");
}

inline QString navigation()
{
    // This text ends in a blank line, unlike funktionen(). Its 37 line feeds split into 38 pieces,
    // of which the last two are empty.
    return QStringLiteral(
        "\n"
        "\n"
        "<Kelvor> Navigation: \n"
        "<Kelvor> ===========\n"
        "\n"
        "<Kelvor> => Navigiert wird mit dem Nummernblock (NUM muss aktiv sein)\n"
        "<Kelvor> => Die Eingaben können mit Strg und Alt modifiziert werden\n"
        "\n"
        "<Kelvor> => 7 = nordwesten\n"
        "<Kelvor> => 8 = norden\n"
        "<Kelvor> => 9 = nordosten\n"
        "<Kelvor> => 6 = osten\n"
        "<Kelvor> => 3 = südosten\n"
        "<Kelvor> => 2 = süden\n"
        "<Kelvor> => 1 = südwesten\n"
        "<Kelvor> => 4 = westen\n"
        "\n"
        "<Kelvor> => Strg + 5 = unten\n"
        "<Kelvor> => Strg + 7 = nordwestunten\n"
        "<Kelvor> => Strg + 8 = nordunten\n"
        "<Kelvor> => Strg + 9 = nordostunten\n"
        "<Kelvor> => Strg + 6 = ostunten\n"
        "<Kelvor> => Strg + 3 = südostunten\n"
        "<Kelvor> => Strg + 2 = südunten\n"
        "<Kelvor> => Strg + 1 = südwestunten\n"
        "<Kelvor> => Strg + 4 = westunten\n"
        "\n"
        "<Kelvor> => Alt + 5 = oben\n"
        "<Kelvor> => Alt + 7 = nordwestoben\n"
        "<Kelvor> => Alt + 8 = nordoben\n"
        "<Kelvor> => Alt + 9 = nordostoben\n"
        "<Kelvor> => Alt + 6 = ostoben\n"
        "<Kelvor> => Alt + 3 = südostoben\n"
        "<Kelvor> => Alt + 2 = südoben\n"
        "<Kelvor> => Alt + 1 = südwestoben\n"
        "<Kelvor> => Alt + 4 = westoben\n"
        "\n");
}

inline QString versionLine()
{
    // The leading line feed and the two trailing ones are compared too. Platform and build type
    // are fixed words here, so the comparison holds only for a program that prints exactly these.
    return QStringLiteral("\n<Kelvor> Skarvenn Kelvor Version 1.0.0 UNIX-amd64 Release\n\n");
}

// clang-format on

} // namespace HelpTexts
