/*
 * Builds and recolours the runs that lie over a line's text. Appending and highlighting both join
 * neighbours of equal rendition, and renditionAt() relies on the runs being sorted by start.
 */
#include "scrollback/StyledLine.h"

#include <algorithm>

void StyledLine::append(QStringView piece, const Rendition &rendition)
{
    if (piece.isEmpty())
        return;
    // The new run starts at the text's present length, so it must be added before the text grows.
    if (runs.isEmpty() || runs.constLast().rendition != rendition)
        runs.append(StyleRun{int(text.size()), rendition});
    text.append(piece.data(), int(piece.size()));
}

Rendition StyledLine::renditionAt(int position) const
{
    // The last run that starts at or before the position.
    auto it = std::upper_bound(runs.cbegin(), runs.cend(), position,
                               [](int pos, const StyleRun &run) { return pos < run.start; });
    // With runs starting at 0 and 5, position 5 already belongs to the second run. A position
    // before the first run, or a line without runs, gives a default rendition.
    if (it == runs.cbegin())
        return Rendition();
    return (it - 1)->rendition;
}

void StyledLine::highlight(int start, int length, int foreground, int background)
{
    start = qBound(0, start, int(text.size()));
    const int end = qBound(start, start + length, int(text.size()));
    if (start == end || (foreground < 0 && background < 0))
        return;

    // Rebuilt in one pass: runs before the stretch as they are, the stretch's part of every
    // run it covers with the rule's colours, the runs after it as they are.
    QVector<StyleRun> out;
    // A stretch inside a single run splits it in three, hence room for two more.
    out.reserve(runs.size() + 2);
    auto add = [&out](int at, const Rendition &r) {
        if (!out.isEmpty() && out.constLast().start == at)
            out.removeLast();
        // A part that would repeat the rendition before it is left out, so the previous run simply
        // extends over it.
        if (out.isEmpty() || out.constLast().rendition != r)
            out.append(StyleRun{at, r});
    };
    for (int i = 0; i < runs.size(); ++i) {
        const int from = runs[i].start;
        const int to = runEnd(i);
        const Rendition &r = runs[i].rendition;
        if (to <= start || from >= end) {
            add(from, r);
            continue;
        }
        if (from < start)
            add(from, r);
        Rendition marked = r;
        if (foreground >= 0)
            marked.foreground = Rendition::tableColour(foreground);
        if (background >= 0)
            marked.background = Rendition::tableColour(background);
        marked.setFlag(Rendition::Highlight, true);
        // Highlighting 3 to 6 in a run covering 0 to 10 leaves runs starting at 0, 3 and 6.
        add(qMax(from, start), marked);
        if (to > end)
            add(end, r);
    }
    runs = out;
}

void StyledLine::clear()
{
    text.resize(0);
    runs.resize(0);
    kind = Kind::Game;
    time = 0;
}
