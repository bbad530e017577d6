#pragma once

#include <QAbstractSocket>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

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
class QFile;
class QKeyEvent;
class QTextDecoder;
class QReadingPane;
class QFindBar;
class Rules;
class RuleSet;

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
    // A rule asks for the player's attention: while the window is not the active one, the
    // window manager is asked to mark it (the urgency hint), the title gets a leading "(*) "
    // until the window is active again, and with `bell` the bell rings.
    void alertPlayer(bool bell);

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
    void onServerEcho(bool on);
    void onEncryptionFailed(const QString &reason);
    void onConnected();

private:
    // construction steps (Kelvor.cpp)
    void placeOnScreen();
    void placeReadingPane();
    void LoadValues();
    void Connects();

    // incoming text (KelvorIncoming.cpp)
    void moveCursorToEnd();
    void WriteLog(QString text);
    void reportLogFailure(int error);
    void autoLogin(const QString &text);

    // connection (KelvorConnection.cpp)
    void resetSession();
    void setServerEcho(bool on);

    // commands and keys (KelvorCommands.cpp)
    void TelnetCommand(QString cmd);
    // typed: the line comes from the command line (kept out of the log while the server echoes)
    void TelnetCommand(QString cmd, bool typed);
    void runButton(int n);
    void LoadButtonTexts();
    void CursorUp();
    void CursorDown();

    // theme (KelvorTheme.cpp)
    void SetMode();
    void SetColors(QString foreground, QString background);

    // news (KelvorNews.cpp)
    void GetNews();

    // rules, the own-command switch, folding the macro rows, alerts (KelvorRules.cpp)
    void setupRules();
    void openRules();
    // Reads the rules and the own-command switch from the file again, after the dialog and
    // at start; tells the console about every entry it had to skip.
    void rulesChanged();
    void setButtonsFolded(bool folded);
    void toggleButtonsFolded();
    void clearAlertMark();

    Ui::Kelvor *ui;
    QTelnet *telnet;
    Info *info;
    Settings *settingsDialog;
    bool nameSent;
    bool passwordSent;
    // True from the moment the automatic login has sent the name on this connection until the
    // password has gone out or the player has sent a command of their own: only then is a
    // password prompt part of a login.
    bool loginPending;
    bool logging;
    QSettings *config;
    Crypto::Crypto *crypto;
    QFile *logFile;
    // What the log keeps between writes: text that could not be written yet, and whether the
    // player has been told of the failure.
    struct LogState {
        QByteArray pending;     // written first at the next write
        bool failing = false;   // in a failure episode, told once
        bool lost = false;      // text had to be dropped; the file gets a note where it is missing
        bool midLine = false;   // the file does not end with a line feed
        bool reporting = false; // our own failure message is on its way through addText
    } logState;

    // Text from the server is decoded with one decoder per connection, so a character split
    // across two reads comes out whole.
    QTextDecoder *decoder;
    // True while the server has taken over echoing (it sent WILL ECHO): typed lines are then
    // secret and are neither kept in the history nor written to the log.
    bool serverEcho;
    // The host of the current attempt, for the lookup message: the TLS-capable socket only
    // learns its peer's name and address once the connection stands.
    QString requestedHost;
    // The socket state last announced, so that a repeated report is not announced again.
    QAbstractSocket::SocketState shownState = QAbstractSocket::UnconnectedState;

    // Reading back, searching and copying above the live console; both views show the
    // console's one document.
    QReadingPane *readingPane;
    QFindBar *findBar;

    // The player's rules as last loaded, the switch that shows our own commands in the
    // console, and the dialog that edits both.
    Rules *rulesDialog = nullptr;
    RuleSet *ruleSet = nullptr;
    bool echoCommands = false;
};
