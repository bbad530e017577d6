// Accessibility of the main window: what goes on the accessibility bus, stable German names,
// received text spoken while the focus stays in the command line, the output read back by
// keyboard, and walking keys that a screen reader leaves alone.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "access/BusFilter.h"
#include "access/OutputReview.h"
#include "access/SpeechControl.h"
#include "console/ConsoleText.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "dialogs/Settings.h"
#include "speech/Announcer.h"
#include "telnet/QTelnet.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>

namespace
{

// While an assistive technology listens, the accessibility bridge sends every key the player
// presses to it first (a round trip over the accessibility bus) and hands the key to the
// window only when the answer is back. During a flood the event loop would spend the turns in
// between on received text, and the key would wait for several of them. So the socket reads in
// small portions from the moment the X server reports the key until the key is back and
// handled.
class KeysFirst : public QObject, public QAbstractNativeEventFilter
{
public:
    KeysFirst(QTelnet *telnet, QObject *parent) : QObject(parent), telnet(telnet)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeysFirst() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        // An XCB event starts with its response type; the top bit only marks events that
        // another client sent.
        constexpr quint8 XcbKeyPress = 2;
        if (type == "xcb_generic_event_t" && telnet && QAccessible::isActive() &&
            (*static_cast<const quint8 *>(message) & 0x7f) == XcbKeyPress)
            telnet->holdReading(true);
        return false;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The key handed back by the bridge is posted, not spontaneous; once it has been
        // handled, reading goes on.
        if (event->type() == QEvent::KeyPress && !event->spontaneous())
            QTimer::singleShot(0, this, [this] {
                if (telnet)
                    telnet->holdReading(false);
            });
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QTelnet> telnet;
};

} // namespace

void Kelvor::setUpAccessibility()
{
    BusFilter::install();
    BusFilter::addQuietView(ui->txtConsole);
    BusFilter::addQuietView(readingPane);

    // The accessible tree lists a window's widgets in the order they were made; a screen
    // reader's own navigation goes through them in that order. It follows the screen here:
    // the output, the command line, the connection row, the macro buttons F1 to F10.
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui->centralWidget->findChild<QWidget *>(QStringLiteral("consoleArea")), ui->cbCmd, ui->txtAddr,
             ui->sbPort, ui->cbTLS, ui->cbAutologin, ui->cbLog, ui->btConnect, ui->btnClose, ui->btn1,
             ui->btn2, ui->btn3, ui->btn4, ui->btn5, ui->btn6, ui->btn7, ui->btn8, ui->btn9, ui->btn10}) {
        if (w)
            w->raise();
    }

    // Names the form cannot give: widgets made here and there at run time.
    ui->statusBar->setAccessibleName(tr("Statuszeile"));
    ui->menuBar->setAccessibleName(tr("Menüleiste"));
    ui->menuHelp->setAccessibleName(tr("Hilfe und Info"));
    // The macro buttons and the connect button keep their names; what they say now (the
    // player's caption, the connection state) is their description.
    QPushButton *const macros[10] = {ui->btn1, ui->btn2, ui->btn3, ui->btn4, ui->btn5,
                                     ui->btn6, ui->btn7, ui->btn8, ui->btn9, ui->btn10};
    auto describe = [this, macros] {
        for (QPushButton *button : macros)
            button->setAccessibleDescription(button->text());
        ui->btConnect->setAccessibleDescription(ui->btConnect->text());
    };
    describe();
    connect(settingsDialog, &QDialog::finished, this, describe, Qt::QueuedConnection);
    connect(ui->statusBar, &QStatusBar::messageChanged, this, describe, Qt::QueuedConnection);

    // Speech of the game text: the session's received lines, each once, in order.
    auto *speech = new SpeechControl(ui->statusBar, this);
    connect(session, &GameSession::lineReceived, speech->announcer(), &Announcer::addLine);
    // Our own messages (connected, disconnected, a log that cannot be written) are heard too.
    connect(ui->statusBar, &QStatusBar::messageChanged, speech->announcer(),
            [speech](const QString &message) {
                if (!message.isEmpty())
                    speech->announcer()->addLine(message);
            });

    // Each search answers aloud once it has its answer: the line found, or what the find bar
    // says (connected after the window's own answer, so the bar shows it by now).
    connect(readingPane, &QReadingPane::findDone, this, [this, speech](QReadingPane::FindOutcome outcome) {
        const QLabel *status = findBar->findChild<QLabel *>(QStringLiteral("lblFindStatus"));
        const QTextCursor match = readingPane->textCursor();
        if (outcome != QReadingPane::Found || !match.hasSelection())
            speech->say(status && !status->text().isEmpty() ? status->text() : tr("nicht gefunden"));
        else
            speech->say(ConsoleText::lineAt(match.document(), match.selectionStart()).trimmed());
    });

    new KeysFirst(telnet, this);

    auto *review = new OutputReview(ui->txtConsole, readingPane, ui->cbCmd, this);
    review->setObjectName(QStringLiteral("outputReview"));

    // The menu "Barrierefreiheit" with the switches and keys; the keys work wherever the
    // focus is in the window, as the menu's actions are the window's.
    QMenu *menu = ui->menuBar->addMenu(tr("Barrierefreiheit"));
    menu->setObjectName(QStringLiteral("menuAccess"));
    menu->setFont(ui->menuDatei->font());
    // The theme is already on the window's other menus; later changes reach this one too.
    menu->setStyleSheet(ui->menuDatei->styleSheet());
    auto newAction = [this, menu](const char *name, const QString &text, const QKeySequence &keys) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        this->addAction(action);
        return action;
    };
    QAction *announce =
        newAction("actionAnsage", tr("Neuen Spieltext ansagen"), QKeySequence(tr("Ctrl+Shift+A")));
    announce->setCheckable(true);
    announce->setChecked(speech->isAnnouncing());
    connect(announce, &QAction::toggled, this, [speech](bool on) {
        speech->setAnnouncing(on);
        speech->say(on ? tr("Spieltext wird angesagt") : tr("Spieltext wird nicht angesagt"));
    });
    QAction *voice =
        newAction("actionVorlesen", tr("Vorlesen (ohne Screenreader)"), QKeySequence(tr("Ctrl+Shift+V")));
    voice->setCheckable(true);
    voice->setChecked(speech->isVoiceOn());
    connect(voice, &QAction::toggled, this, [this, speech, voice](bool on) {
        QString reason;
        if (!speech->setVoice(on, &reason)) {
            const QSignalBlocker quiet(voice);
            voice->setChecked(false);
            setStatusText(tr("Vorlesen nicht möglich: %1").arg(reason));
            return;
        }
        speech->say(on ? tr("Vorlesen an") : tr("Vorlesen aus"));
    });
    QAction *silence = newAction("actionStille", tr("Ansage anhalten"), QKeySequence(tr("Ctrl+.")));
    connect(silence, &QAction::triggered, speech, &SpeechControl::silence);
    menu->addSeparator();
    QAction *read =
        newAction("actionAusgabe", tr("Ausgabe lesen / zurück zur Befehlszeile"), QKeySequence(tr("Ctrl+L")));
    connect(read, &QAction::triggered, review, &OutputReview::toggle);

    // Walking with the letter block under the right hand (Alt + U I O, J K L, M , .) as on
    // the keypad: a screen reader's desktop layout takes the plain keypad for itself. Each
    // key goes the keypad's own way, so the directions and the commands are the keypad's.
    const std::pair<int, int> letters[] = {
        {Qt::Key_U, Qt::Key_7},     {Qt::Key_I, Qt::Key_8},      {Qt::Key_O, Qt::Key_9},
        {Qt::Key_J, Qt::Key_4},     {Qt::Key_L, Qt::Key_6},      {Qt::Key_M, Qt::Key_1},
        {Qt::Key_Comma, Qt::Key_2}, {Qt::Key_Period, Qt::Key_3},
    };
    for (const auto &letter : letters) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT + letter.first), this);
        shortcut->setContext(Qt::WindowShortcut);
        const int digit = letter.second;
        connect(shortcut, &QShortcut::activated, this, [this, digit] {
            QKeyEvent walk(QEvent::KeyPress, digit, Qt::KeypadModifier, QString(QChar(digit)));
            keyPressEvent(&walk);
        });
    }
}
