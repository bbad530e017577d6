#pragma once

// Readable colours: the console's sixteen colours lifted, where they lack contrast with the
// theme's background, until they stand out by the WCAG ratio of 4.5:1; the others stay.

#include "ansi/AnsiColours.h"

#include <QString>

#include <array>

namespace Contrast
{

inline constexpr double MinimumRatio = 4.5;

using Palette = std::array<unsigned int, AnsiColours::Count>;

// WCAG 2 relative luminance of an sRGB colour 0xRRGGBB: 0 for black, 1 for white.
double relativeLuminance(unsigned int rgb);
// WCAG 2 contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double ratio(unsigned int a, unsigned int b);

// `colour` itself where it stands out from `background` by at least `minimum`; otherwise the
// first colour on the way from it towards white (or black, whichever stands out more from the
// background) that does. The way is a straight mix in sRGB, so the hue stays and the order of
// the red, green and blue parts with it.
unsigned int readable(unsigned int colour, unsigned int background, double minimum = MinimumRatio);

// A theme colour as the themes write it, "rgb(r, g, b)", as 0xRRGGBB; false for anything else.
bool parseRgb(const QString &css, unsigned int *out);

// The background colour of theme number `mode`; false for a number that names no theme.
bool themeBackground(int mode, unsigned int *out);

// The console's colours for text on theme `mode`'s own background, each made readable; false
// (and `out` untouched) for a number that names no theme. Meant for the text colour only: a
// colour code's background is not the theme's, and text on it keeps the colour it has.
bool readablePalette(int mode, Palette *out);

// The console's colours as they are.
Palette standardPalette();

// The colour a text in `rgb` (0xRRGGBB) is shown in with `palette`: a colour of the console's
// table takes the palette's colour at its place, any other colour stays.
unsigned int shownColour(const Palette &palette, unsigned int rgb);

} // namespace Contrast
