#include "access/BusFilter.h"

#include "access/AccessFactory.h"
#include "input/QCmdWidget.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace
{

QAccessible::UpdateHandler previousHandler = nullptr;
bool installed = false;
// The focus is moving: a widget has been sent a focus-in or focus-out event, and the focus
// event for the bus has not gone out yet. Over at the next turn of the event loop at the
// latest (a closed popup hands the focus back with a focus-in event alone).
bool focusMoving = false;

class FocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
            watched->isWidgetType() && !focusMoving) {
            focusMoving = true;
            QTimer::singleShot(0, this, [] { focusMoving = false; });
        }
        return false;
    }
};

QList<QObject *> &hushedCarets()
{
    static QList<QObject *> views;
    return views;
}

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

// A line edit's caret and selection events while the focus moves: the field that loses it
// drops its selection, the one that gains it (by Tab) selects its text, and both happen before
// the focus event goes out. A screen reader would speak each of them, or take them for
// movement in the field it still believes focused; the focus event tells it the field, its
// text and its selection at once. So they stay off the bus: those of a field without the
// focus, and all of them while the focus moves, until its focus event has gone out.
bool isFocusChangeNoise(QAccessible::Event type, QObject *object)
{
    if (type != QAccessible::TextCaretMoved && type != QAccessible::TextSelectionChanged)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (!edit)
        return false;
    return focusMoving || !edit->hasFocus();
}

// Holds on to an accessible id for good, so that the cache passes on to the next one.
class Placeholder : public QAccessibleObject
{
public:
    explicit Placeholder(QObject *object) : QAccessibleObject(object) {}
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return QString(); }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
};

const char *const SecretIdentity = "kelvorBusSecret";

// A screen reader keeps what it learnt of an object (its role above all) by the object's path on
// the bus, and no event tells it of a new role. So when the command line turns into a password
// field or back, it is given a new accessible interface, with a new path: the screen reader meets
// a new object, and learns its role afresh, before the first key. The old path is retired and
// given to nothing else (Qt's cache hands the id it freed last to the next interface it makes;
// where that is the line's own, a placeholder takes the next id first).
void renewIdentityOnRoleChange(QCmdWidget *line)
{
    if (line->property(SecretIdentity).toBool() == line->isSecret())
        return;
    line->setProperty(SecretIdentity, line->isSecret());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(line);
    if (!iface)
        return;
    const QAccessible::Id old = QAccessible::uniqueId(iface);
    QAccessible::deleteAccessibleInterface(old);
    iface = QAccessible::queryAccessibleInterface(line);
    if (iface && QAccessible::uniqueId(iface) == old) {
        static QObject holder;
        static const QAccessible::Id held =
            QAccessible::registerAccessibleInterface(new Placeholder(&holder));
        Q_UNUSED(held)
        QAccessible::deleteAccessibleInterface(old);
        iface = QAccessible::queryAccessibleInterface(line);
        // The placeholder's id came after the retired one; should it be retired already, the
        // line keeps this id, as it would have without the placeholder.
    }
}

} // namespace

void BusFilter::install()
{
    if (installed)
        return;
    installed = true;
    AccessFactory::install();
    previousHandler = QAccessible::installUpdateHandler(&BusFilter::handle);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(new FocusWatch(QCoreApplication::instance()));
}

void BusFilter::addQuietView(QWidget *view)
{
    quietViews().append(view);
}

BusFilter::CaretHush::CaretHush(QObject *view) : m_view(view)
{
    hushedCarets().append(view);
}

BusFilter::CaretHush::~CaretHush()
{
    hushedCarets().removeOne(m_view);
}

void BusFilter::followRole(QCmdWidget *line)
{
    if (line && QAccessible::isActive())
        renewIdentityOnRoleChange(line);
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

    if (auto *line = qobject_cast<QCmdWidget *>(event->object()))
        renewIdentityOnRoleChange(line);

    if ((type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged) &&
        hushedCarets().contains(object))
        return;
    if (isFocusChangeNoise(type, object))
        return;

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
    if (event->type() == QAccessible::Focus)
        focusMoving = false;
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
