#pragma once

#include "session/GameSession.h"

#include <QAbstractSocket>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

namespace Ui
{
class Kelvor;
}
namespace Crypto
{
class Crypto;
}
class QTelnet;
class Info;
class Settings;
class QSettings;
class QKeyEvent;
class QPushButton;
class QReadingPane;
class QFindBar;
class Rules;
class WindowAccess;
class MacroRowFold;
class WindowAlert;
class Automation;
class AutomationLink;
class WordMemory;
class CommandLineKeys;
class OtherClientsInput;
class ReconnectControl;
class MenuSwitch;
class TimeMargin;
class HistorySaver;

// The main window: the controller of the client.
class Kelvor : public QMainWindow
{
    Q_OBJECT

public:
    explicit Kelvor(QWidget *parent = nullptr);
    ~Kelvor() override;

    // Where GetNews() asks for the news. Set before the window is constructed (tests point it
    // at a local server); defaults to the address the build was configured with.
    static void setNewsUrl(const QUrl &url);
    static QUrl newsUrl();

    // Where a window of the given size goes on a screen with the given available area: the
    // window with its frame (title bar and borders, as far as known) centred where it fits,
    // otherwise shrunk so that the framed window fills the area. The result is the geometry
    // of the window without its frame.
    static QRect placement(const QRect &available, const QSize &window, const QMargins &frame = QMargins());

public slots:
    void setStatusText(QString msg, bool onMainWindow = false);
    void addText(const char *msg, int count);
    void handleNumPadEvent(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *e) override;

private slots:
    void onStateChanged(QAbstractSocket::SocketState s);
    void on_btConnect_clicked();
    void onCommand(QString cmd);
    void btnClose();
    void btn1();
    void btn2();
    void btn3();
    void btn4();
    void btn5();
    void btn6();
    void btn7();
    void btn8();
    void btn9();
    void btn10();
    void openInfo();
    void openFunktionen();
    void openNavigation();
    void openSettings();
    void addressChanged(QString txt);
    void portChanged(int val);
    void tlsChanged(int val);
    void autologinChanged(int val);
    void logChanged(int val);
    void onEncryptionFailed(const QString &reason);
    void onConnected();

private:
    // construction steps (Kelvor.cpp)
    void placeOnScreen();
    void placeReadingPane();
    void LoadValues();
    void Connects();
    void setUpAccessibility();
    // What the settings files had to tell since the last time (a file refused, a damaged file
    // kept aside), in the console and the status bar.
    void tellSettingsNotices();

    // incoming text (KelvorIncoming.cpp): the console shows the session's scrollback
    void setUpScrollback();
    void moveCursorToEnd();
    // Received text or a status text of ours went into the scrollback: the console shows the
    // end of the output.
    void showGameText();
    void showStatusText();

    // commands and keys (KelvorCommands.cpp)
    void TelnetCommand(QString cmd);
    // The source tells the session whose command it is (a typed line while the server echoes
    // stays out of the log; a command of the player's own ends a login in progress).
    void TelnetCommand(QString cmd, GameSession::Source source);
    void runButton(int n);
    void LoadButtonTexts();
    void CursorUp();
    void CursorDown();
    // A key press of printable text while the output (console or reading pane) has the focus.
    bool isTypingForCommandLine(const QKeyEvent *event) const;

    // the player's automation (KelvorAutomation.cpp): triggers, aliases, timers, scripts
    void setupAutomation();
    // The dialog's aliases and timers, read again after the dialog and at start; the
    // triggers come with the rules (rulesChanged).
    void automationChanged();
    // Where the scripts and their variables live: beside Kelvor.kv.
    static QString scriptsDir();
    static QString scriptVarsFile();

    // theme (KelvorTheme.cpp)
    void SetMode();
    void SetColors(QString foreground, QString background);

    // news (KelvorNews.cpp)
    void GetNews();
    void requestNews();

    // word completion, input as in other clients, reconnecting (KelvorComfort.cpp)
    void setUpComfort();
    // Connects to the address and port the fields show (TLS as ticked).
    void connectToGame();
    // "Neu verbinden": ends a connection that stands and connects again.
    void reconnectByPlayer();
    // The arrival times beside the lines of the console and the reading pane, and in copies.
    void showTimes(bool on);
    // The console's colours for the stored theme, lifted where they lack contrast while the
    // switch is on; again after every change of theme.
    void applyReadableColours();
    // The text colour map of readable colours for the stored theme while the switch is on,
    // otherwise none: what the console, the reading pane and a saved page show alike.
    std::function<quint32(quint32)> readableColourMap() const;

    // rules and the own-command switch (KelvorRules.cpp)
    void setupRules();
    void openRules();
    // Reads the rules and the own-command switch from the file again, after the dialog and
    // at start; tells the console about every entry it had to skip.
    void rulesChanged();

    Ui::Kelvor *ui;
    QTelnet *telnet;
    Info *info;
    Settings *settingsDialog;
    QSettings *config;
    Crypto::Crypto *crypto;

    // The game session: decoding, log, automatic login, echo state and the send path. It
    // reaches the server through the link over the socket.
    std::unique_ptr<SessionLink> link;
    GameSession *session;

    // The host of the current attempt, for the lookup message: the TLS-capable socket only
    // learns its peer's name and address once the connection stands.
    QString requestedHost;
    // The socket state last announced, so that a repeated report is not announced again.
    QAbstractSocket::SocketState shownState = QAbstractSocket::UnconnectedState;

    // Reading back, searching and copying above the live console; both views show the
    // console's one document.
    QReadingPane *readingPane;
    QFindBar *findBar;

    // The dialog that edits the player's rules and the switch that shows our own commands.
    Rules *rulesDialog = nullptr;

    // The ten macro buttons btn1 ... btn10, in the order of their function keys F1 ... F10;
    // every use of the buttons goes through this one list.
    std::array<QPushButton *, 10> m_macroButtons{};

    // Accessibility: names, announcements, the output review, walking keys.
    WindowAccess *m_access = nullptr;
    // The two rows of macro buttons folded away and back (Ctrl+B).
    MacroRowFold *m_fold = nullptr;
    // A rule's call for the player's attention.
    WindowAlert *m_alert = nullptr;
    // The player's automation behind the session's hook, and its way back to the session.
    std::unique_ptr<AutomationLink> m_automationLink;
    Automation *m_automation = nullptr;

    // The words the command line completes, learned from the game's lines and typed commands.
    std::unique_ptr<WordMemory> m_words;
    // The command line's keys beyond the classic ones (Ctrl+Space, the switch's keys).
    CommandLineKeys *m_lineKeys = nullptr;
    // The switch "Eingabe wie in anderen Clients" and its question before Escape quits.
    OtherClientsInput *m_otherInput = nullptr;
    // "Neu verbinden" and the automatic reconnect.
    ReconnectControl *m_reconnect = nullptr;
    // The switches of the menu "Ansicht": arrival times, readable colours.
    MenuSwitch *m_timestamps = nullptr;
    MenuSwitch *m_readable = nullptr;
    TimeMargin *m_consoleTimes = nullptr;
    TimeMargin *m_paneTimes = nullptr;
    // "Verlauf speichern…".
    HistorySaver *m_saver = nullptr;
};
