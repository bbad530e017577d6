/*
 * Holds the town of the demo: ten linked rooms and the German commands a player can type there.
 * The constructor builds the map, and the command methods are const, so one World can serve many
 * sessions; whatever changes for a player, such as room, hit points or attack count, lives in the
 * Player passed in. command() splits a line into verb and rest and returns a Result with the text
 * and, where needed, a request to quit or to send a tell later. The caller does the sending and
 * the timing.
 */
#include "tools/demo-world/World.h"

#include <QHash>

namespace
{

// Terminal colour sequences. Text that opens with one of the colours below is closed with Reset,
// so the colour does not run on into the prompt or the next answer.
const QString Reset = QStringLiteral("\x1b[0m");
const QString TitleColour = QStringLiteral("\x1b[1;33m");
const QString ExitColour = QStringLiteral("\x1b[32m");
const QString SayColour = QStringLiteral("\x1b[36m");
const QString HeadColour = QStringLiteral("\x1b[1;36m");
const QString TellColour = QStringLiteral("\x1b[35m");
const QString AttackColour = QStringLiteral("\x1b[1;31m");
const QString HealColour = QStringLiteral("\x1b[32m");

// Short forms that players of the real game type out of habit.
const QHash<QString, QString> &shortForms()
{
    // The values are full direction words, since walk() compares them with the exit names. East
    // has the single letter "o", which is why up needs "ob".
    static const QHash<QString, QString> forms{
        {QStringLiteral("n"), QStringLiteral("norden")}, {QStringLiteral("no"), QStringLiteral("nordosten")},
        {QStringLiteral("o"), QStringLiteral("osten")},  {QStringLiteral("so"), QStringLiteral("suedosten")},
        {QStringLiteral("s"), QStringLiteral("sueden")}, {QStringLiteral("sw"), QStringLiteral("suedwesten")},
        {QStringLiteral("w"), QStringLiteral("westen")}, {QStringLiteral("nw"), QStringLiteral("nordwesten")},
        {QStringLiteral("u"), QStringLiteral("unten")},  {QStringLiteral("ob"), QStringLiteral("oben")},
    };
    return forms;
}

} // namespace

const QStringList &World::directions()
{
    // The order matters: the World constructor takes the first eight words as the compass,
    // clockwise from the north. command() only tests whether a word is in the list.
    static const QStringList words{
        QStringLiteral("norden"),        QStringLiteral("nordosten"),     QStringLiteral("osten"),
        QStringLiteral("suedosten"),     QStringLiteral("sueden"),        QStringLiteral("suedwesten"),
        QStringLiteral("westen"),        QStringLiteral("nordwesten"),    QStringLiteral("nordunten"),
        QStringLiteral("nordostunten"),  QStringLiteral("ostunten"),      QStringLiteral("suedostunten"),
        QStringLiteral("suedunten"),     QStringLiteral("suedwestunten"), QStringLiteral("westunten"),
        QStringLiteral("nordwestunten"), QStringLiteral("nordoben"),      QStringLiteral("nordostoben"),
        QStringLiteral("ostoben"),       QStringLiteral("suedostoben"),   QStringLiteral("suedoben"),
        QStringLiteral("suedwestoben"),  QStringLiteral("westoben"),      QStringLiteral("nordwestoben"),
        QStringLiteral("unten"),         QStringLiteral("oben"),
    };
    return words;
}

// Room 0 is the square, rooms 1 to 8 form a ring around it and room 9 is the vault below. For i
// from 0 to 7, ring room 1 + i lies in compass direction i as seen from the square.
World::World()
{
    // Compass words and their stems ("nordost" + "unten"), clockwise from the north.
    const QStringList compass = directions().mid(0, 8);
    // Must stay in step with compass, because both lists are read with the same index.
    const QStringList stems{QStringLiteral("nord"),    QStringLiteral("nordost"), QStringLiteral("ost"),
                            QStringLiteral("suedost"), QStringLiteral("sued"),    QStringLiteral("suedwest"),
                            QStringLiteral("west"),    QStringLiteral("nordwest")};
    // Half a turn is four of the eight steps: north-east, 1, gives 5, south-west, and 7 wraps
    // round to 3.
    auto opposite = [](int i) { return (i + 4) % 8; };

    const int vault = 9;
    // All rooms exist before the loop starts, as it adds exits to the square while filling the
    // ring rooms.
    m_rooms.resize(10);
    m_rooms[0] = {QStringLiteral("Der Marktplatz von Skarvenn"),
                  QStringLiteral("Kopfsteinpflaster glänzt nass im Licht der Laternen. Händler packen "
                                 "ihre Stände zusammen,\nund aus allen Richtungen führen Gassen auf den "
                                 "Platz. Eine eiserne Luke im Boden führt\nhinab in die Gewölbe."),
                  {}};
    // Listed clockwise from the north, so an entry's position decides where it lies: the harbour
    // has index 4 and is reached by "sueden", the west gate has index 6 and is reached by
    // "westen".
    const char *const ring[8][2] = {
        {"Vor dem Tempel der Gezeiten",
         "Weiße Säulen tragen ein Dach aus grünem Kupfer. Aus dem Tempel klingt leiser Gesang,\n"
         "und eine Treppe führt seitlich in die Tiefe."},
        {"Am Wachturm", "Der Wachturm ragt schwarz in den Himmel. Eine Wächterin mustert Dich "
                        "misstrauisch.\nNeben dem Tor führen Stufen hinab."},
        {"In der Schmiedegasse",
         "Funken stieben aus offenen Essen, Hämmer schlagen im Takt. Es riecht "
         "nach Ruß und Öl.\nEin Kellerabgang verschwindet zwischen zwei Werkstätten."},
        {"Am Fischmarkt", "Möwen streiten sich um Abfälle. Auf den Tischen glänzen Heringe und ein "
                          "riesiger Aal.\nEine Rampe führt hinab zu den Kühlkellern."},
        {"Am Hafen", "Kähne schaukeln an der Mole, Taue knarren. Über dem Wasser liegt dichter "
                     "Nebel.\nEine glitschige Leiter führt hinunter in einen Kanal."},
        {"Vor der Taverne 'Zum rostigen Anker'",
         "Aus der Tür dringen Gelächter und der Duft von Bratäpfeln. Ein Schild quietscht im "
         "Wind.\nEine Falltür neben dem Eingang steht offen."},
        {"Am Westtor", "Das Tor ist für die Nacht verriegelt. Zwei Laternen flackern über dem "
                       "Fallgitter.\nEin schmaler Gang führt unter der Mauer hindurch nach unten."},
        {"Im Kräutergarten", "Zwischen Beeten voller Salbei und Wermut summen Bienen. Eine alte Frau "
                             "jätet Unkraut.\nHinter dem Brunnen geht es hinab."},
    };
    // For i = 0 the temple becomes room 1 with the exits "sueden" to the square and "suedunten" to
    // the vault, and the square gains "norden" to room 1.
    for (int i = 0; i < 8; ++i) {
        Room &room = m_rooms[1 + i];
        room.title = QString::fromUtf8(ring[i][0]);
        room.text = QString::fromUtf8(ring[i][1]);
        // Back to the square, and down towards the middle into the vault.
        room.exits.push_back({compass[opposite(i)], 0});
        room.exits.push_back({stems[opposite(i)] + QStringLiteral("unten"), vault});
        m_rooms[0].exits.push_back({compass[i], 1 + i});
    }
    // Added after the ring so that the way down comes last in the square's list of exits; look()
    // prints the exits in the order they were added.
    m_rooms[0].exits.push_back({QStringLiteral("unten"), vault});
    // This assignment replaces the whole room, exits included, so it has to come before the
    // vault's exits are added below.
    m_rooms[vault] = {QStringLiteral("Im Gewölbe unter dem Markt"),
                      QStringLiteral("Tropfen fallen von der Decke in schwarze Pfützen. Acht Treppen "
                                     "führen sternförmig nach oben,\nund durch die Luke über Dir fällt "
                                     "ein Streifen Licht."),
                      {}};
    // The ways up undo the ways down: "suedunten" leads from room 1 into the vault, and "nordoben"
    // leads from there back to room 1.
    for (int i = 0; i < 8; ++i)
        m_rooms[vault].exits.push_back({stems[i] + QStringLiteral("oben"), 1 + i});
    m_rooms[vault].exits.push_back({QStringLiteral("oben"), 0});
}

// A number outside the map gives an empty string, so this may be called with any room number.
QString World::title(int room) const
{
    return room >= 0 && room < roomCount() ? m_rooms[size_t(room)].title : QString();
}

// Returns -1 both for an unknown room and for a direction without an exit. The word must match
// exactly, so short forms and capitals have to be resolved beforehand, as command() does.
int World::exitTo(int room, const QString &direction) const
{
    if (room < 0 || room >= roomCount())
        return -1;
    for (const Exit &e : m_rooms[size_t(room)].exits) {
        if (e.direction == direction)
            return e.to;
    }
    return -1;
}

// Unlike title() and exitTo(), this does not check the number: the room must exist and have at
// least one exit. The rooms built above meet the second condition, and walk() passes on room
// numbers taken from exits.
QString World::look(int room) const
{
    const Room &r = m_rooms[size_t(room)];
    QStringList ways;
    for (const Exit &e : r.exits)
        ways << e.direction;
    QString list;
    // With one exit there is nothing to join. Otherwise the last one is set off by "und": "sueden"
    // and "suedunten" become "sueden und suedunten", and further exits are separated by commas.
    if (ways.size() == 1) {
        list = ways.first();
    } else {
        list = QStringList(ways.mid(0, ways.size() - 1)).join(QStringLiteral(", ")) +
               QStringLiteral(" und ") + ways.last();
    }
    return TitleColour + r.title + Reset + QStringLiteral("\n") + r.text + QStringLiteral("\n") + ExitColour +
           QStringLiteral("Sichtbare Ausgänge: ") + list + QStringLiteral(".") + Reset + QStringLiteral("\n");
}

// Moves the player and describes the new room. Without a matching exit the player stays put, and
// the refusal names the full word, so "n" is answered with "norden".
QString World::walk(Player &player, const QString &direction) const
{
    const int to = exitTo(player.room, direction);
    if (to < 0)
        return QStringLiteral("Du kannst nicht nach %1.\n").arg(direction);
    player.room = to;
    return look(to);
}

QString World::info(const Player &player) const
{
    // The hit points are padded to 11 characters to keep the second column straight: the 14
    // characters of their label plus 11 make 25, the column where "Stufe", "Geschick" and
    // "Weisheit" begin. A terminal name that the client has not sent is shown as "unbekannt".
    return HeadColour + QStringLiteral("Charakterinfo") + Reset + QStringLiteral("\n") +
           QStringLiteral("Name:      %1\n").arg(player.name) +
           QStringLiteral("Rasse:     Mensch        Stufe: 3\n"
                          "Kraft:     12            Geschick: 14\n"
                          "Ausdauer:  11            Weisheit: 9\n"
                          "Lebenspunkte: ") +
           QStringLiteral("%1/%2").arg(player.hitPoints).arg(Player::MaxHitPoints).leftJustified(11) +
           QStringLiteral("Magiepunkte: 17/17\n") +
           QStringLiteral("Terminal:  %1\n")
               .arg(player.terminal.isEmpty() ? QStringLiteral("unbekannt") : player.terminal);
}

QString World::chronicle()
{
    // Four hundred years of the town's history: enough text to read back and search in.
    static const char *const events[] = {
        "ein strenger Winter ließ den Fluss zufrieren",
        "die Schmiede am Markt brannte nieder und wurde neu gebaut",
        "Händler aus dem Süden brachten Safran und Seide",
        "die Kräuterfrau heilte das Fieber im Hafenviertel",
        "ein Sturm riss das Dach vom Wachturm",
        "die Gewölbe unter der Stadt wurden vermessen",
        "der Rat beschloss eine neue Mauer",
    };
    QString text = HeadColour + QStringLiteral("Die Chronik von Skarvenn") + Reset + QStringLiteral("\n");
    // Years are padded to three places, so the texts line up from 1 to 400. The events repeat in a
    // cycle of seven: year 1 takes events[1], year 7 takes events[0]. The divisor has to match the
    // length of the table.
    for (int year = 1; year <= 400; ++year) {
        text += QStringLiteral("Jahr %1: ").arg(year, 3);
        // One year breaks the cycle with a text that occurs nowhere else in the chronicle. This
        // gives a search for "Drachenhort", which the help text suggests, a single place to find.
        // The coloured word also splits the line into differently styled pieces.
        if (year == 37)
            text += QStringLiteral("Zwerge fanden den ") + TitleColour + QStringLiteral("Drachenhort") +
                    Reset + QStringLiteral(" unter dem Graufels.");
        else
            text += QString::fromUtf8(events[year % 7]) + QLatin1Char('.');
        text += QLatin1Char('\n');
    }
    return text + QStringLiteral("Hier endet die Chronik.\n");
}

// Works for any n, as the caller merely counts up. The double remainder keeps negative numbers
// inside the table too: with four texts, -1 gives -1 + 4 = 3, the last one.
QString World::tell(int n)
{
    static const char *const tells[] = {
        "Hast Du den Drachenhort schon gefunden?",
        "Ich warte am Marktplatz auf Dich.",
        "Der Schmied sucht noch Eisenbarren.",
        "Vorsicht in den Gewölben, dort ist es dunkel!",
    };
    const int count = int(sizeof tells / sizeof *tells);
    return TellColour + QStringLiteral("Mira teilt Dir mit: ") +
           QString::fromUtf8(tells[((n % count) + count) % count]) + Reset + QStringLiteral("\n");
}

// Tries the verbs one after the other and returns at the first match. Only walking and healing
// change the player here; the other commands just produce text or a request to the caller.
World::Result World::command(Player &player, const QString &line) const
{
    const QString trimmed = line.trimmed();
    const int space = trimmed.indexOf(QLatin1Char(' '));
    // Only the verb is lowered, the rest keeps its spelling: "SAG  Hallo Welt" gives the verb
    // "sag" and the rest "Hallo Welt", with the extra space trimmed away.
    const QString verb = (space < 0 ? trimmed : trimmed.left(space)).toLower();
    const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();

    // An empty line is no mistake: the result has no text, and the session simply shows its prompt
    // again.
    if (verb.isEmpty())
        return {};
    // Directions ignore whatever follows the verb, so "norden bitte" walks north just like
    // "norden".
    if (directions().contains(verb))
        return {walk(player, verb)};
    // The table has no "l" or "i", so these two letters remain free for looking around and for the
    // inventory further down.
    if (shortForms().contains(verb))
        return {walk(player, shortForms().value(verb))};
    if (verb == QLatin1String("schau") || verb == QLatin1String("l") || verb == QLatin1String("schaue"))
        return {look(player.room)};
    if (verb == QLatin1String("sag") || verb == QLatin1String("sage")) {
        // Without this check a bare "sag" would print an empty sentence.
        if (rest.isEmpty())
            return {QStringLiteral("Was willst Du sagen?\n")};
        return {SayColour + QStringLiteral("Du sagst: ") + rest + Reset + QStringLiteral("\n")};
    }
    if (verb == QLatin1String("i") || verb == QLatin1String("inventar"))
        return {QStringLiteral("Du trägst bei Dir:\n"
                               "  ein rostiges Kurzschwert\n"
                               "  eine Fackel\n"
                               "  einen Laib Brot\n"
                               "  12 Kupfermünzen\n")};
    if (verb == QLatin1String("ausruestung"))
        return {QStringLiteral("Deine Ausrüstung:\n"
                               "  Waffe:  ein rostiges Kurzschwert (gezückt)\n"
                               "  Körper: ein Lederwams\n"
                               "  Füße:   ein Paar abgetretene Stiefel\n")};
    if (verb == QLatin1String("info"))
        return {info(player)};
    if (verb == QLatin1String("liste"))
        return {QStringLiteral("Deine Aufgaben:\n"
                               "  [ ] Bring dem Schmied zwei Eisenbarren.\n"
                               "  [x] Finde den Weg in die Gewölbe.\n"
                               "  [ ] Frag die Kräuterfrau nach dem Wermut.\n")};
    if (verb == QLatin1String("fertigkeiten"))
        return {QStringLiteral("Deine Fertigkeiten:\n"
                               "  Schwertkampf     leidlich\n"
                               "  Schwimmen        gut\n"
                               "  Kräuterkunde     Anfänger\n"
                               "  Schleichen       miserabel\n")};
    if (verb == QLatin1String("chronik"))
        return {chronicle()};
    if (verb == QLatin1String("winke") || verb == QLatin1String("wink")) {
        Result r{
            QStringLiteral("Du winkst Mira zu. Sie wird Dir in fünf Sekunden etwas mitteilen: Zeit genug, "
                           "ein anderes Fenster zu wählen.\n")};
        // World has no timer, so the delay is handed back and the session schedules the tell. The
        // 5000 milliseconds match the five seconds promised in the text; change both together.
        r.tellAfterMs = 5000;
        return r;
    }
    if (verb == QLatin1String("heile") || verb == QLatin1String("trinke") || verb == QLatin1String("trink")) {
        // "heile" ignores the rest of the line. The drinking verbs accept no object or "heiltrank"
        // in any letter case, so "trinke wasser" is refused before any hit points change.
        if (verb != QLatin1String("heile") && !rest.isEmpty() &&
            rest.compare(QLatin1String("heiltrank"), Qt::CaseInsensitive) != 0)
            return {QStringLiteral("Du hast nur Heiltränke dabei.\n")};
        if (player.hitPoints >= Player::MaxHitPoints)
            return {QStringLiteral("Du bist unverletzt.\n")};
        // A potion restores 12 points but stops at the maximum: a player who lacks 5 gets 5. The
        // check above has already dealt with a player at full strength.
        player.hitPoints = qMin(Player::MaxHitPoints, player.hitPoints + 12);
        return {HealColour + QStringLiteral("Du trinkst einen Heiltrank und fühlst Dich besser.") + Reset +
                QStringLiteral("\n")};
    }
    if (verb == QLatin1String("zustand") || verb == QLatin1String("lp"))
        return {QStringLiteral("Du hast %1 von %2 Lebenspunkten.\n")
                    .arg(player.hitPoints)
                    .arg(Player::MaxHitPoints)};
    if (verb == QLatin1String("hilfe"))
        return {
            HeadColour + QStringLiteral("Hilfe") + Reset +
            QStringLiteral("\nBefehle: schau (l), i, ausruestung, info, liste, fertigkeiten, "
                           "sag <Text>, winke, chronik, heile, zustand, hilfe, ende.\n"
                           "Gehen: norden, nordosten, osten, suedosten, sueden, suedwesten, "
                           "westen, nordwesten,\n"
                           "dazu jeweils ...unten und ...oben (z.B. nordunten, suedostoben) "
                           "sowie unten und oben.\n"
                           "Die Chronik ist lang: Mausrad nach oben oder Shift+Bild auf liest "
                           "zurück, während das Spiel weitergeht,\n"
                           "Strg+F sucht darin (z.B. nach 'Drachenhort'), die Maus markiert, "
                           "Strg+C kopiert,\n"
                           "Shift+Ende springt zurück ans Ende, zum laufenden Spiel.\n"
                           "Mira teilt Dir ab und zu etwas mit ('winke' ruft sie herbei): mit einer "
                           "Regel (Strg+R, z.B. 'teilt Dir mit', Melden)\n"
                           "meldet Kelvor das, während sein Fenster im Hintergrund ist. Strg+B klappt die "
                           "Makroknöpfe weg.\n")};
    // The second value sets quit. The session sends this farewell first and then closes the
    // connection, without another prompt.
    if (verb == QLatin1String("ende"))
        return {QStringLiteral("Auf Wiedersehen, %1! Skarvenn wartet auf Deine Rückkehr.\n").arg(player.name),
                true};
    // Reached by any verb that matched nothing above, so a new command has to be placed before
    // this line.
    return {QStringLiteral("Wie bitte?\n")};
}

// Runs one attack and returns its text. Nothing is random: the outcome follows from the player's
// own attack count, so each player meets the same sequence.
QString World::attack(Player &player)
{
    static const char *const monsters[] = {"Ein Ork", "Eine Riesenratte", "Ein Strauchdieb", "Ein Wolf"};
    static const int damage[] = {7, 11, 5, 9, 13, 6};
    // The count selects both tables and is raised for the next call. With four monsters and six
    // damages, the pairs repeat after 12 attacks: the first is the orc with 7 points, the fifth
    // the orc again, but with 13.
    const int n = player.attacks++;
    const int hit = damage[n % 6];
    player.hitPoints -= hit;
    QString text = AttackColour + QString::fromUtf8(monsters[n % 4]) +
                   QStringLiteral(" greift Dich an und trifft! Du verlierst %1 Lebenspunkte.").arg(hit) +
                   Reset + QStringLiteral("\n");
    // A beaten player is restored at once and put back on the square, so the prompt that follows
    // shows full hit points instead of zero or less. The attack count runs on, and the next attack
    // continues the sequence.
    if (player.hitPoints <= 0) {
        player.hitPoints = Player::MaxHitPoints;
        player.room = 0;
        text += QStringLiteral("Dir wird schwarz vor Augen, und Du brichst zusammen.\n"
                               "Du erwachst auf dem Marktplatz, Deine Wunden sind verheilt.\n");
    }
    return text;
}

// Ends in "> " like the plain prompt, so both forms close the same way. It reads the player's
// current values and therefore has to be built after an attack or a potion has been applied.
QString World::hitPointPrompt(const Player &player)
{
    return QStringLiteral("LP %1/%2 > ").arg(player.hitPoints).arg(Player::MaxHitPoints);
}
