// The main window: construction, placement on the screen, loading the connection row and
// wiring every signal, and the orderly tear-down.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "access/BusFilter.h"
#include "access/WindowAccess.h"
#include "automation/Automation.h"
#include "config/Config.h"
#include "console/LiveEndKey.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "crypto/Crypto.h"
#include "dialogs/Info.h"
#include "dialogs/Rules.h"
#include "dialogs/Settings.h"
#include "mainwindow/MacroRowFold.h"
#include "mainwindow/WindowAlert.h"
#include "resources/Logo.h"
#include "session/AutomationLink.h"
#include "session/SessionLink.h"
#include "telnet/QTelnet.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace
{

// The session's way to the server: the telnet socket.
class TelnetLink final : public SessionLink
{
public:
    explicit TelnetLink(QTelnet *telnet) : telnet(telnet) {}
    bool isConnected() const override { return telnet->isConnected(); }
    void send(const QByteArray &bytes) override { telnet->sendData(bytes); }
    bool moreToRead() const override { return telnet->bytesAvailable() > 0; }

private:
    QTelnet *telnet;
};

} // namespace

Kelvor::Kelvor(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::Kelvor), telnet(new QTelnet(this)), info(nullptr),
      settingsDialog(nullptr), config(nullptr), crypto(nullptr), link(new TelnetLink(telnet)),
      session(nullptr), readingPane(nullptr), findBar(nullptr)
{
    // Our own accessible interfaces must be known before the first widget is made: Qt keeps
    // the first interface it makes for a widget.
    BusFilter::install();
    ui->setupUi(this);
    m_macroButtons = {ui->btn1, ui->btn2, ui->btn3, ui->btn4, ui->btn5,
                      ui->btn6, ui->btn7, ui->btn8, ui->btn9, ui->btn10};
    // The logo is decoded once for every window that shows it.
    setWindowIcon(Logo::icon());
    // Typing goes to the command line from the start.
    ui->cbCmd->setFocus();
    placeOnScreen();

    info = new Info();
    settingsDialog = new Settings();
    crypto = new Crypto::Crypto();
    config = Config::open();
    session = new GameSession(config, crypto, link.get());

    // Weight 1 on Qt's 0-99 scale: the embedded Consolas face is drawn as light as it goes.
    QFont consoleFont(QStringLiteral("Consolas"), 13, 1, false);
    // Latin text in a monospaced face looks the same without OpenType shaping, which is most
    // of the cost of laying out a flood; the console gives shaping back to text that needs it.
    consoleFont.setStyleStrategy(QFont::PreferNoShaping);
    ui->txtConsole->setFont(consoleFont);
    placeReadingPane();

    // Fill the widgets before any signal is connected, so loading never writes the file.
    LoadValues();
    SetMode();
    LoadButtonTexts();
    Connects();
    setUpAccessibility();
    setupAutomation();
    setupRules();
    m_fold = new MacroRowFold(this, {m_macroButtons.begin(), m_macroButtons.end()},
                              {ui->btConnect, ui->btnClose}, ui->cbCmd);
    connect(m_fold, &MacroRowFold::problem, this,
            [this](const QString &message) { setStatusText(message, true); });
    m_alert = new WindowAlert(this);
    connect(session, &GameSession::attention, m_alert, &WindowAlert::alert, Qt::DirectConnection);
    // A settings file that could not be used as it stands is explained once.
    tellSettingsNotices();
    GetNews();
}

Kelvor::~Kelvor()
{
    // The socket goes first: its last state change is still shown and logged while the
    // configuration, the vault and the log file exist. A close that would have to wait for
    // unsent data is cut short here, so that change arrives while the socket is whole.
    telnet->disconnectFromHost();
    if (telnet->state() != QAbstractSocket::UnconnectedState)
        telnet->abort();
    delete telnet;
    telnet = nullptr;
    // Automation says its last (the scripts' variables are written) while the session that
    // shows it still stands.
    session->setAutomation(nullptr);
    delete m_automation;
    m_automation = nullptr;
    m_automationLink.reset();
    delete session;
    session = nullptr;
    link.reset();

    delete config;
    delete crypto;
    delete info;
    delete settingsDialog;
    delete rulesDialog;
    delete ui;
}

QRect Kelvor::placement(const QRect &available, const QSize &window, const QMargins &frame)
{
    // Too big for the screen: shrink to what is available, so that the title bar, the
    // status bar and the last button row can be reached; the layout takes the height from the
    // console. Then centre; the formula is exact for both the fitting and the shrunk size, and
    // the clamps keep the top-left corner inside the available area.
    const QSize framed = window.grownBy(frame);
    const int w = std::min(framed.width(), available.width());
    const int h = std::min(framed.height(), available.height());
    int x = (available.left() + available.right()) / 2 - (w - 1) / 2;
    int y = (available.top() + available.bottom()) / 2 - (h - 1) / 2;
    // Truncation toward zero can push a window as wide as a screen left of the origin one
    // pixel past its right edge.
    x = std::max(std::min(x, available.right() - w + 1), available.left());
    y = std::max(std::min(y, available.bottom() - h + 1), available.top());
    return QRect(x, y, w, h).marginsRemoved(frame);
}

namespace
{

// The window manager frames the window only once it is shown, so its title bar and borders
// are unknown when the window is first placed. On the first exposure of the framed window
// this moves it, and shrinks it where the screen is too small, so that the whole frame lies
// on the available area, then leaves.
class FrameFit : public QObject
{
public:
    explicit FrameFit(QWidget *window) : QObject(window), window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Show && window->windowHandle()) {
            window->removeEventFilter(this);
            window->windowHandle()->installEventFilter(this);
        } else if (watched == window->windowHandle() && event->type() == QEvent::Expose &&
                   window->windowHandle()->isExposed()) {
            // Without a window manager there is no frame, and the first placement stands.
            const QMargins frame = window->windowHandle()->frameMargins();
            if (!frame.isNull()) {
                window->windowHandle()->removeEventFilter(this);
                fit(frame);
                deleteLater();
            }
        }
        return false;
    }

private:
    void fit(const QMargins &frame)
    {
        const QScreen *screen = window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        if (available.contains(window->geometry().marginsAdded(frame)))
            return;
        const QRect r = Kelvor::placement(available, window->size(), frame);
        window->resize(r.size());
        // For a window, move() places the frame.
        window->move(r.topLeft() - QPoint(frame.left(), frame.top()));
    }

    QWidget *window;
};

} // namespace

void Kelvor::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect r = placement(screen->availableGeometry(), size());
    if (r.size() != size())
        resize(r.size());
    // The minimum size of the layout may keep the window larger than asked for; it still
    // starts at the top-left corner of the available area then.
    const QRect again = placement(screen->availableGeometry(), size());
    move(again.topLeft());
    new FrameFit(this);
}

void Kelvor::tellSettingsNotices()
{
    for (const QString &message : Config::takeNotices())
        setStatusText(message, true);
}

void Kelvor::setUpAccessibility()
{
    WindowAccess::Widgets widgets;
    widgets.window = this;
    widgets.console = ui->txtConsole;
    widgets.readingPane = readingPane;
    widgets.findBar = findBar;
    widgets.commandLine = ui->cbCmd;
    widgets.statusBar = ui->statusBar;
    widgets.menuBar = ui->menuBar;
    widgets.helpMenu = ui->menuHelp;
    widgets.styleMenu = ui->menuDatei;
    // As the screen shows them: the output, the command line, the connection row, the macro
    // buttons F1 to F10.
    widgets.screenOrder = {ui->centralWidget->findChild<QWidget *>(QStringLiteral("consoleArea")),
                           ui->cbCmd,
                           ui->txtAddr,
                           ui->sbPort,
                           ui->cbTLS,
                           ui->cbAutologin,
                           ui->cbLog,
                           ui->btConnect,
                           ui->btnClose};
    for (QPushButton *button : m_macroButtons) {
        widgets.screenOrder << button;
        widgets.describedButtons << button;
    }
    widgets.describedButtons << ui->btConnect;

    m_access = new WindowAccess(widgets, session, telnet);
    connect(settingsDialog, &QDialog::finished, m_access, &WindowAccess::describeButtons,
            Qt::QueuedConnection);
    connect(m_access, &WindowAccess::problem, this,
            [this](const QString &message) { setStatusText(message, true); });
    // A walking key of the letter block goes the keypad's own way.
    connect(m_access, &WindowAccess::walk, this, [this](int digit) {
        QKeyEvent walk(QEvent::KeyPress, digit, Qt::KeypadModifier, QString(QChar(digit)));
        keyPressEvent(&walk);
    });
}

void Kelvor::placeReadingPane()
{
    // The console's cell becomes a column: the find bar, the reading pane (two thirds when
    // open) and the console, which keeps following the live output below it.
    auto *area = new QWidget(ui->centralWidget);
    area->setObjectName(QStringLiteral("consoleArea"));
    delete ui->gridLayout_2->replaceWidget(ui->txtConsole, area); // the console's old layout item
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    findBar = new QFindBar(area);
    readingPane = new QReadingPane(ui->txtConsole, area);
    column->addWidget(findBar);
    column->addWidget(readingPane, 2);
    column->addWidget(ui->txtConsole, 1);

    // Window-wide keys, wherever the focus is; none of them is taken by the form.
    auto windowKey = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    windowKey(QKeySequence(Qt::SHIFT + Qt::Key_PageUp), [this] { readingPane->pageUp(); });
    windowKey(QKeySequence(Qt::SHIFT + Qt::Key_PageDown), [this] { readingPane->pageDown(); });
    windowKey(QKeySequence(Qt::CTRL + Qt::Key_F), [this] {
        findBar->openBar();
        readingPane->prepareFind();
    });
    // Back to the live end: the pane closes, the console shows the newest line. The line
    // edits keep Shift+End for selecting unless their cursor is at the end already.
    windowKey(QKeySequence(Qt::SHIFT + Qt::Key_End), [this] { readingPane->backToLiveEnd(); });
    auto *liveEnd = new LiveEndKey(this);
    liveEnd->watch(ui->cbCmd);
    liveEnd->watch(findBar->field());
    liveEnd->watch(ui->txtAddr);

    connect(findBar, &QFindBar::search, this, [this](const QString &text, bool newer, bool again) {
        readingPane->find(text, newer ? QReadingPane::Newer : QReadingPane::Older, again);
    });
    connect(readingPane, &QReadingPane::findDone, findBar, [this](QReadingPane::FindOutcome outcome) {
        if (outcome == QReadingPane::NoMoreMatches)
            findBar->setNoMoreMatches();
        else
            findBar->setFound(outcome == QReadingPane::Found);
    });
    connect(findBar, &QFindBar::closed, this, [this] {
        readingPane->cancelFind();
        ui->cbCmd->setFocus(Qt::OtherFocusReason);
    });
}

void Kelvor::LoadValues()
{
    ui->txtAddr->setText(Config::text(config, Config::userKey(Config::Address)));
    ui->sbPort->setValue(Config::number(config, Config::userKey(Config::Port)));

    // Only "1" and "0" mean something; any other stored value leaves the box as it is.
    const int tls = Config::number(config, Config::userKey(Config::Tls));
    if (tls == 1)
        ui->cbTLS->setChecked(true);
    else if (tls == 0)
        ui->cbTLS->setChecked(false);

    const int autologin = Config::number(config, Config::userKey(Config::Autologin));
    if (autologin == 1)
        ui->cbAutologin->setChecked(true);
    else if (autologin == 0)
        ui->cbAutologin->setChecked(false);
}

void Kelvor::Connects()
{
    // Everything runs on the GUI thread; direct connections make a received chunk finish
    // (logged, answered, shown) inside the socket's read handling.
    connect(telnet, &QTelnet::newData, this, &Kelvor::addText, Qt::DirectConnection);
    connect(telnet, &QAbstractSocket::stateChanged, this, &Kelvor::onStateChanged, Qt::DirectConnection);
    connect(ui->cbCmd, &QCmdWidget::command, this, &Kelvor::onCommand, Qt::DirectConnection);
    connect(ui->btnClose, &QPushButton::clicked, this, &Kelvor::btnClose, Qt::DirectConnection);
    // Each macro button to the slot of its own name (btn1 ... btn10).
    const QMetaMethod clicked = QMetaMethod::fromSignal(&QPushButton::clicked);
    for (QPushButton *button : m_macroButtons) {
        const int slot = metaObject()->indexOfSlot(qPrintable(button->objectName() + QStringLiteral("()")));
        Q_ASSERT(slot >= 0);
        connect(button, clicked, this, metaObject()->method(slot), Qt::DirectConnection);
    }
    connect(ui->txtAddr, &QLineEdit::textChanged, this, &Kelvor::addressChanged, Qt::DirectConnection);
    connect(ui->txtAddr, &QLineEdit::returnPressed, this, &Kelvor::on_btConnect_clicked,
            Qt::DirectConnection);
    connect(ui->sbPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &Kelvor::portChanged,
            Qt::DirectConnection);
    connect(ui->cbTLS, &QCheckBox::stateChanged, this, &Kelvor::tlsChanged, Qt::DirectConnection);
    connect(ui->cbAutologin, &QCheckBox::stateChanged, this, &Kelvor::autologinChanged, Qt::DirectConnection);
    connect(ui->cbLog, &QCheckBox::stateChanged, this, &Kelvor::logChanged, Qt::DirectConnection);
    connect(ui->actionBeenden, &QAction::triggered, this, &Kelvor::btnClose, Qt::DirectConnection);
    connect(ui->actionInfo, &QAction::triggered, this, &Kelvor::openInfo, Qt::DirectConnection);
    connect(ui->actionFunktionen, &QAction::triggered, this, &Kelvor::openFunktionen, Qt::DirectConnection);
    connect(ui->actionNavigation, &QAction::triggered, this, &Kelvor::openNavigation, Qt::DirectConnection);
    connect(ui->actionEinstellungen, &QAction::triggered, this, &Kelvor::openSettings, Qt::DirectConnection);
    connect(ui->cbCmd, &QCmdWidget::numPadKeyEvent, this, &Kelvor::handleNumPadEvent, Qt::DirectConnection);

    // What the session hands on: text for the console, the line break of a sent command, a
    // log failure for the status path, and the secret input while the server echoes.
    connect(session, &GameSession::gameText, this, &Kelvor::showGameText, Qt::DirectConnection);
    connect(session, &GameSession::statusText, this, &Kelvor::showStatusText, Qt::DirectConnection);
    connect(session, &GameSession::noteText, ui->txtConsole, &QTextConsole::appendPlainText,
            Qt::DirectConnection);
    connect(session, &GameSession::commandSent, this, &Kelvor::showCommandSent, Qt::DirectConnection);
    connect(
        session, &GameSession::logFailed, this,
        [this](const QString &message) { setStatusText(message, true); }, Qt::DirectConnection);
    connect(session, &GameSession::serverEchoChanged, ui->cbCmd, &QCmdWidget::setSecret,
            Qt::DirectConnection);
    // The server echoing for us (WILL ECHO) is how a password prompt looks on the wire; our
    // own refusal to echo (DONT ECHO) says nothing about what is typed.
    connect(telnet, &QTelnet::serverEcho, session, &GameSession::setServerEcho, Qt::DirectConnection);
    // What the socket reads in one turn is shown in one go.
    connect(telnet, &QTelnet::draining, session, &GameSession::holdDisplay, Qt::DirectConnection);
    // TLS failures explained.
    connect(telnet, &QTelnet::encryptionFailed, this, &Kelvor::onEncryptionFailed, Qt::DirectConnection);
    // The socket reports the connected state before it has copied the peer's name, address
    // and port; established() follows with them in place (for TLS once the handshake is done).
    connect(telnet, &QTelnet::established, this, &Kelvor::onConnected, Qt::DirectConnection);
}
