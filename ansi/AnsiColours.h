#pragma once

// The sixteen colours of the console: the normal row (0-7, intensity 187) and the bright
// row (8-15, which lifts the zero components to 85), in the order of the SGR colour codes
// 30-37. The console renders the stream in them, and the player's rules and the rules
// dialog pick from them.

#include <QString>

namespace AnsiColours
{

inline constexpr int Count = 16;

// The colour as 0xRRGGBB; index 0 to 15.
unsigned int rgb(int index);

// The colour's German name, as the rules dialog lists it; index 0 to 15.
QString name(int index);

} // namespace AnsiColours
