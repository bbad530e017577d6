#pragma once

#include <QMetaType>

// How a received line is to be spoken. Plain game text is Normal; a player's rules pick the
// others ("vorlesen" is Always, "nicht vorlesen" is Never, an alert rule gives Alert).
enum class SpeechKind {
    // Spoken while speech keeps up with the game; when more arrives than can be spoken, the
    // oldest waiting Normal text gives way to newer text and is counted as skipped.
    Normal,
    // Never given up for newer text: waits its turn, in order with Normal text.
    Always,
    // A line the player must not miss (a tell): spoken before everything else that waits,
    // never given up for newer text.
    Alert,
    // Never spoken, and not counted as skipped either: spam the player does not want to hear.
    Never,
};

Q_DECLARE_METATYPE(SpeechKind)
