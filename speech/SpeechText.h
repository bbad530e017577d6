#pragma once

#include <QString>

// The text of a received line as a voice should get it, and the two phrases the announcer adds
// of its own: how many lines were skipped, and that a line was cut.
class SpeechText
{
public:
    // Appended where a line was cut to what a listener can take.
    static QString cutMark();

    // "… N Zeilen übersprungen" ("… 1 Zeile übersprungen"), N in German digit grouping.
    static QString skipped(qint64 lines);
    // Its length, without making it (asked for at every line of a flood).
    static int skippedLength(qint64 lines);

    // The line without what a voice cannot say: escape sequences the console shows as text
    // and control characters left out, each run of blanks (tabs too) one blank, none at either
    // end. A longer text than maxChars characters is cut, after a word where one ends near the
    // limit, and ends in cutMark(), all within maxChars; the scan stops there, so a line of
    // megabytes costs no more than the part that is kept (and the escape codes before it).
    static QString speakable(const QString &line, int maxChars);

    // Nothing a voice would say: empty, or only blanks, control and format characters.
    static bool isBlank(const QString &text);
};
