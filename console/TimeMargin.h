#pragma once

// The arrival time of every line, dimmed, in a margin left of a view over the scrollback.

#include <QPointer>
#include <QWidget>

#include <functional>

class QTextEdit;
class ScrollbackStore;

// Lies over the left edge of the view's viewport and draws "hh:mm:ss" beside the first row of
// every stored line the view shows (not beside the rows of a line's continuation paragraphs),
// in the colour half way between the view's text and its background. The document gets a left
// margin of the times' width while they are shown, so the text moves aside and stays selectable
// as before; positions in the document, searching and copying are not changed by the times.
class TimeMargin : public QWidget
{
    Q_OBJECT

public:
    // The stored line the document position shows; false for none.
    using LineAt = std::function<bool(int position, qint64 *line)>;

    TimeMargin(QTextEdit *view, const ScrollbackStore *store, LineAt lineAt);

    void setShown(bool on);
    bool isShown() const { return m_shown; }

    // The margin's width for the view's font (the times and a blank).
    int marginWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void applyMargin();

    QTextEdit *m_view;
    const ScrollbackStore *m_store;
    LineAt m_lineAt;
    bool m_shown = false;
    int m_margin = 0; // what the document's margin was set to
};
