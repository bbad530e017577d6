#include "access/WindowAccess.h"

#include "access/BusFilter.h"
#include "access/KeyPressReadHold.h"
#include "access/LetterWalk.h"
#include "access/OutputReview.h"
#include "access/SpeechControl.h"
#include "config/Extras.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "input/QCmdWidget.h"
#include "session/GameSession.h"
#include "speech/Announcer.h"
#include "telnet/QTelnet.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

WindowAccess::WindowAccess(const Widgets &widgets, GameSession *session, QTelnet *telnet)
    : QObject(widgets.window), m_widgets(widgets), m_speech(new SpeechControl(widgets.statusBar, this)),
      m_review(new OutputReview(widgets.console, widgets.readingPane, widgets.commandLine, this)),
      m_letterWalk(new LetterWalk(widgets.window))
{
    setObjectName(QStringLiteral("windowAccess"));
    m_review->setObjectName(QStringLiteral("outputReview"));
    connect(m_letterWalk, &LetterWalk::walk, this, &WindowAccess::walk);
    new KeyPressReadHold(telnet, this);

    arrangeForScreenReaders();

    // The command line turns into a password field and back with the server's echo (its own
    // connection to the session comes later, hence queued).
    connect(
        session, &GameSession::serverEchoChanged, this,
        [this] { BusFilter::followRole(m_widgets.commandLine); }, Qt::QueuedConnection);

    // Speech of the game text: the session's received lines, each once, in order, as the
    // player's rules would have them spoken (an alert's line before other waiting text).
    connect(session, &GameSession::lineReceived, m_speech->announcer(),
            [speech = m_speech](const QString &line, bool, SpeechKind kind) {
                if (speech->hasListener())
                    speech->announcer()->addLineAs(line, kind);
            });
    // Our own messages (connected, disconnected, a log that cannot be written) are heard too.
    connect(widgets.statusBar, &QStatusBar::messageChanged, m_speech->announcer(),
            [this](const QString &message) {
                if (!message.isEmpty())
                    m_speech->announcer()->addLine(message);
            });
    speakFindResults();
    buildMenu();

    // A screen reader's desktop layout takes the plain keypad for its own review, so the
    // keypad does not walk and nothing says why: the first connection of the run says how to
    // walk, after the connection's own message.
    connect(
        telnet, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::ConnectedState || m_walkingTold || !QAccessible::isActive())
                return;
            m_walkingTold = true;
            m_speech->announcer()->addLineAs(walkingHint(), SpeechKind::Always);
        },
        Qt::QueuedConnection);
}

QString WindowAccess::walkingHint()
{
    return tr("Gehen mit Alt und U, I, O, J, L, M, Komma, Punkt; den Nummernblock nimmt der Screenreader.");
}

void WindowAccess::arrangeForScreenReaders()
{
    BusFilter::addQuietView(m_widgets.console);
    BusFilter::addQuietView(m_widgets.readingPane);

    // The accessible tree lists a window's widgets in the order they were made.
    for (QWidget *w : qAsConst(m_widgets.screenOrder)) {
        if (w)
            w->raise();
    }

    // Names the form does not give.
    m_widgets.statusBar->setAccessibleName(tr("Statuszeile"));
    m_widgets.menuBar->setAccessibleName(tr("Menüleiste"));
    m_widgets.helpMenu->setAccessibleName(tr("Hilfe und Info"));
    describeButtons();
    connect(m_widgets.statusBar, &QStatusBar::messageChanged, this, &WindowAccess::describeButtons,
            Qt::QueuedConnection);
}

void WindowAccess::tellNotices()
{
    for (const QString &notice : Config::takeNotices())
        emit problem(notice);
}

void WindowAccess::announce(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n')))
        m_speech->announcer()->addLine(line);
}

void WindowAccess::describeButtons()
{
    // Only what has changed: each change is an event a screen reader may speak.
    for (QPushButton *button : qAsConst(m_widgets.describedButtons)) {
        if (button->accessibleDescription() != button->text())
            button->setAccessibleDescription(button->text());
    }
}

void WindowAccess::speakFindResults()
{
    // Each search answers aloud once it has its answer, from the search the find bar and the
    // reading pane share: the line found, or what the find bar says for the outcome.
    connect(m_widgets.readingPane->finder(), &ScrollbackFind::finished, this,
            [this](ScrollbackFind::Outcome outcome) {
                if (outcome == ScrollbackFind::Outcome::Found)
                    m_speech->say(m_widgets.readingPane->finder()->matchedLine());
                else
                    m_speech->say(ScrollbackFind::outcomeText(outcome));
            });
}

void WindowAccess::buildMenu()
{
    // The menu "Barrierefreiheit" with the switches and keys; the keys work wherever the focus
    // is in the window, as the menu's actions are the window's.
    QMenu *menu = m_widgets.menuBar->addMenu(tr("&Barrierefreiheit"));
    menu->setObjectName(QStringLiteral("menuAccess"));
    menu->setFont(m_widgets.styleMenu->font());
    // The theme is already on the window's other menus; later changes reach this one too.
    menu->setStyleSheet(m_widgets.styleMenu->styleSheet());
    auto newAction = [this, menu](const char *name, const QString &text, const QKeySequence &keys) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        m_widgets.window->addAction(action);
        return action;
    };

    QAction *announce =
        newAction("actionAnsage", tr("&Neuen Spieltext ansagen"), QKeySequence(tr("Ctrl+Shift+A")));
    announce->setCheckable(true);
    announce->setChecked(m_speech->isAnnouncing());
    connect(announce, &QAction::toggled, this, [this](bool on) {
        const bool saved = m_speech->setAnnouncing(on);
        tellNotices();
        if (!saved)
            emit problem(Extras::notSaved(tr("Die Einstellung „Neuen Spieltext ansagen“")));
        m_speech->say(on ? tr("Spieltext wird angesagt") : tr("Spieltext wird nicht angesagt"));
    });

    QAction *voice =
        newAction("actionVorlesen", tr("&Vorlesen (ohne Screenreader)"), QKeySequence(tr("Ctrl+Shift+V")));
    voice->setCheckable(true);
    voice->setChecked(m_speech->isVoiceOn());
    connect(voice, &QAction::toggled, this, [this, voice](bool on) {
        QString reason;
        bool saved = true;
        const bool spoken = m_speech->setVoice(on, &reason, &saved);
        tellNotices();
        if (!saved)
            emit problem(Extras::notSaved(tr("Die Einstellung „Vorlesen“")));
        if (!spoken) {
            const QSignalBlocker quiet(voice);
            voice->setChecked(false);
            m_widgets.statusBar->showMessage(tr("Vorlesen nicht möglich: %1").arg(reason));
            return;
        }
        m_speech->say(on ? tr("Vorlesen an") : tr("Vorlesen aus"));
    });

    QAction *silence = newAction("actionStille", tr("&Ansage anhalten"), QKeySequence(tr("Ctrl+.")));
    connect(silence, &QAction::triggered, m_speech, &SpeechControl::silence);
    menu->addSeparator();
    QAction *read = newAction("actionAusgabe", tr("Ausgabe &lesen / zurück zur Befehlszeile"),
                              QKeySequence(tr("Ctrl+L")));
    connect(read, &QAction::triggered, m_review, &OutputReview::toggle);
    connect(m_review, &OutputReview::readLine, m_speech, &SpeechControl::say);
}
