#include "theme/Contrast.h"

#include "theme/Themes.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace Contrast
{

namespace
{

double linear(unsigned int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

unsigned int channel(unsigned int rgb, int shift)
{
    return (rgb >> shift) & 0xffu;
}

// `step` of 255 steps of the way from `from` to `to`, each part rounded.
unsigned int mix(unsigned int from, unsigned int to, int step)
{
    unsigned int out = 0;
    for (const int shift : {16, 8, 0}) {
        const double a = channel(from, shift);
        const double b = channel(to, shift);
        const auto v = static_cast<unsigned int>(std::lround(a + (b - a) * step / 255.0));
        out |= v << shift;
    }
    return out;
}

} // namespace

double relativeLuminance(unsigned int rgb)
{
    return 0.2126 * linear(channel(rgb, 16)) + 0.7152 * linear(channel(rgb, 8)) +
           0.0722 * linear(channel(rgb, 0));
}

double ratio(unsigned int a, unsigned int b)
{
    double la = relativeLuminance(a);
    double lb = relativeLuminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

unsigned int readable(unsigned int colour, unsigned int background, double minimum)
{
    colour &= 0xffffffu;
    if (ratio(colour, background) >= minimum)
        return colour;
    const unsigned int target = ratio(0xffffffu, background) >= ratio(0x000000u, background) ? 0xffffffu : 0u;
    // Walked step by step: a colour on the other side of the background first loses contrast
    // on the way before it gains it, so the ratio does not rise all along the way.
    for (int step = 1; step < 255; ++step) {
        const unsigned int candidate = mix(colour, target, step);
        if (ratio(candidate, background) >= minimum)
            return candidate;
    }
    // White or black stand out from any background by more than 4.5:1; a higher minimum
    // than any colour reaches gets the best there is.
    return target;
}

bool parseRgb(const QString &css, unsigned int *out)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(css);
    if (!m.hasMatch())
        return false;
    unsigned int rgb = 0;
    for (int i = 1; i <= 3; ++i) {
        const int v = m.captured(i).toInt();
        if (v > 255)
            return false;
        rgb = (rgb << 8) | unsigned(v);
    }
    if (out)
        *out = rgb;
    return true;
}

bool themeBackground(int mode, unsigned int *out)
{
    Theme::Colors colors;
    return Theme::colors(mode, &colors) && parseRgb(colors.background, out);
}

bool readablePalette(int mode, Palette *out)
{
    unsigned int background = 0;
    if (!themeBackground(mode, &background))
        return false;
    Palette palette = standardPalette();
    for (unsigned int &colour : palette)
        colour = readable(colour, background);
    if (out)
        *out = palette;
    return true;
}

Palette standardPalette()
{
    Palette palette{};
    for (int i = 0; i < AnsiColours::Count; ++i)
        palette[std::size_t(i)] = AnsiColours::rgb(i);
    return palette;
}

unsigned int shownColour(const Palette &palette, unsigned int rgb)
{
    rgb &= 0xffffffu;
    for (int i = 0; i < AnsiColours::Count; ++i) {
        if (AnsiColours::rgb(i) == rgb)
            return palette[std::size_t(i)];
    }
    return rgb;
}

} // namespace Contrast
