#include "access/BusFilter.h"

#include "access/AccessFactory.h"
#include "input/QCmdWidget.h"

#include <QAccessible>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace
{

QAccessible::UpdateHandler previousHandler = nullptr;
bool installed = false;

QList<QPointer<QWidget>> &quietViews()
{
    static QList<QPointer<QWidget>> views;
    return views;
}

QObject *eventObject(QAccessibleEvent *event)
{
    if (QObject *o = event->object())
        return o;
    QAccessibleInterface *iface = event->accessibleInterface();
    return iface ? iface->object() : nullptr;
}

// The output view the object belongs to (the view itself, its viewport or a scroll bar).
QWidget *quietViewOf(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        for (const QPointer<QWidget> &view : quietViews()) {
            if (view && view == o)
                return view;
        }
    }
    return nullptr;
}

bool isTextChange(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

// Events that only follow what the player does in a view: caret, selection, scrolling.
bool isViewMovement(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::VisibleDataChanged:
    case QAccessible::ScrollingStart:
    case QAccessible::ScrollingEnd:
    case QAccessible::LocationChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
        return true;
    default:
        return false;
    }
}

bool hidesInput(QObject *object)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

} // namespace

void BusFilter::install()
{
    if (installed)
        return;
    installed = true;
    AccessFactory::install();
    previousHandler = QAccessible::installUpdateHandler(&BusFilter::handle);
}

void BusFilter::addQuietView(QWidget *view)
{
    quietViews().append(view);
}

const QString BusFilter::Mask = QStringLiteral("*");

QString BusFilter::masked(const QString &typed)
{
    return typed.isEmpty() ? QString() : Mask;
}

void BusFilter::handle(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    // Qt has applied a model change to its own cache before calling us; the bridge ignores
    // it. Handing it on through updateAccessibility() would apply it a second time.
    if (type == QAccessible::TableModelChanged && !previousHandler)
        return;

    QObject *object = eventObject(event);

    if (QWidget *view = quietViewOf(object)) {
        if (isTextChange(type))
            return;
        if (isViewMovement(type) && !view->hasFocus())
            return;
    }

    if (isTextChange(type) && hidesInput(object)) {
        // Position and caret stay at the start: where a character went in says how many
        // stood before it.
        if (type == QAccessible::TextInserted) {
            auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
            QAccessibleTextInsertEvent safe(object, 0, masked(e->textInserted()));
            safe.setCursorPosition(0);
            forward(&safe);
        } else if (type == QAccessible::TextRemoved) {
            auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
            QAccessibleTextRemoveEvent safe(object, 0, masked(e->textRemoved()));
            safe.setCursorPosition(0);
            forward(&safe);
        } else {
            auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
            QAccessibleTextUpdateEvent safe(object, 0, masked(e->textRemoved()), masked(e->textInserted()));
            safe.setCursorPosition(0);
            forward(&safe);
        }
        return;
    }
    // The caret and the selection of such a field would count its characters as well.
    if (type == QAccessible::TextCaretMoved && hidesInput(object)) {
        QAccessibleTextCursorEvent safe(object, 0);
        forward(&safe);
        return;
    }
    if (type == QAccessible::TextSelectionChanged && hidesInput(object)) {
        QAccessibleTextSelectionEvent safe(object, 0, 0);
        forward(&safe);
        return;
    }

    // A command line in secret mode is a password field; its own value events would only
    // repeat what the field shows.
    if (auto *line = qobject_cast<QCmdWidget *>(object)) {
        if (line->isSecret() && type == QAccessible::ValueChanged)
            return;
    }

    forward(event);
}

void BusFilter::forward(QAccessibleEvent *event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Without a handler of its own, Qt gives the event to the platform bridge; step aside for
    // this one event.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&BusFilter::handle);
}
