#pragma once

// The second settings file, "Kelvor.extras.kv" beside Kelvor.kv: what the player sets for the
// features beyond the classic client (rules, own commands shown, folded macro rows, speech).
//
// Kelvor.kv keeps exactly its two groups and 28 keys, so a configuration file that other
// installations or backups rely on never changes shape. This file is created only when the
// player first changes one of its settings (a fresh start writes nothing new), readable and
// writable by its owner only. It is an INI file with the "UTF-8" codec like Kelvor.kv, and
// QSettings replaces it atomically (a temporary file renamed over it) on every save.
//
// Every write goes through prepareWrite() and is saved at once, so that a failure is known
// where it happens and can be told. A file past Config::MaxSettingsFile is neither read nor
// written (the settings of the run live in a stand-in, and the player is told). A damaged file
// (lines QSettings cannot read, which a save would drop) is kept aside before it is written
// again. Rule patterns written into the file by hand are taken as they stand.

#include "config/Config.h"

#include <QMap>
#include <QString>

class QSettings;

namespace Extras
{

// Groups
inline constexpr char GroupView[] = "Anzeige";          // how the window shows things
inline constexpr char GroupRules[] = "Regeln";          // the player's rules (an INI array)
inline constexpr char GroupSpeech[] = "Sprache";        // speech and screen-reader settings
inline constexpr char GroupInput[] = "Eingabe";         // how the command line behaves
inline constexpr char GroupConnection[] = "Verbindung"; // what happens to the connection

// Keys of group "Anzeige"
inline constexpr char EchoCommands[] = "echo";      // "1": own commands appear in the console
inline constexpr char FoldedButtons[] = "folded";   // "1": the two macro rows are folded away
inline constexpr char ScrollbackLines[] = "zeilen"; // lines the scrollback keeps (default 2,000,000)
inline constexpr char ReadableColours[] = "lesbar"; // "1": colours lacking contrast are lifted
inline constexpr char Timestamps[] = "zeiten";      // "1": each line shows its arrival time

// Keys of group "Eingabe"
inline constexpr char LikeOtherClients[] = "wie_andere"; // "1": input as in other clients

// Keys of group "Verbindung"
inline constexpr char AutoReconnect[] = "automatisch"; // "1": reconnect after a drop

// Keys of group "Sprache"
inline constexpr char AnnounceText[] = "ansage";  // "0": new game text is not announced (default on)
inline constexpr char SelfVoicing[] = "vorlesen"; // "1": our own voice reads the game text (default off)
inline constexpr char SpeechRate[] = "tempo";     // characters per second the speech manages (default 20)

// The key of a rule entry (group "Regeln", "<n>/pattern") that holds its pattern.
inline constexpr char RulePattern[] = "pattern";

// A key of this file by group and name; read and written with Config's accessors
// (Config::text, Config::number) and Extras::setText / Extras::setNumber below.
Config::FullKey key(const char *group, const char *name);

// applicationDirPath() + "/Kelvor.extras.kv"
QString filePath();

// A new settings object on the file. Nothing is created by opening it.
QSettings *open();

// Before anything is written through `settings`, each time: the file exists owner-only; a
// damaged file is copied aside first (Kelvor.extras.kv.beschaedigt, told through
// Config::takeNotices()); rule patterns written by hand go into the settings as written, so
// the save keeps them. False, and nothing may be written, when a damaged file could not be
// copied aside.
bool prepareWrite(QSettings *settings);

// Writes what `settings` holds to its file at once; false when the file was not written.
bool save(QSettings *settings);

// One value, written and saved at once; false when it was not saved.
bool setText(QSettings *settings, const Config::FullKey &key, const QString &value);
bool setNumber(QSettings *settings, const Config::FullKey &key, int value);

// For the player, after a failed save of `what` ("Die Regeln", "Das Einklappen der
// Makroleisten", ...): a connection-style message in German saying so and why.
QString notSaved(const QString &what);
// Why the last save failed, in German.
QString lastFailure();

// Rule patterns as they stand in the file where QSettings reads them otherwise (a pattern
// written by hand, see IniText), by their full key ("Regeln/<n>/pattern").
QMap<QString, QString> handWrittenPatterns(const QSettings *settings);

} // namespace Extras
