// The comforts beyond the classic client: word completion in the command line, the switch
// "Eingabe wie in anderen Clients", "Neu verbinden" and the automatic reconnect, the arrival
// times, readable colours, and "Verlauf speichern…".

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "completion/WordMemory.h"
#include "config/Extras.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "console/TimeMargin.h"
#include "input/CommandLineKeys.h"
#include "input/QCmdWidget.h"
#include "mainwindow/HistorySaver.h"
#include "mainwindow/MenuSwitch.h"
#include "mainwindow/OtherClientsInput.h"
#include "mainwindow/ReconnectControl.h"
#include "telnet/QTelnet.h"
#include "theme/Contrast.h"
#include "theme/Themes.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void Kelvor::setUpComfort()
{
    // Words from every received line but those that came while the server hid the typing,
    // and from the player's typed commands (onCommand).
    m_words = std::make_unique<WordMemory>();
    connect(
        session, &GameSession::lineReceived, this,
        [this](const QString &line, bool secret) {
            if (!secret)
                m_words->learnReceived(line);
        },
        Qt::DirectConnection);
    connect(
        session, &GameSession::serverEchoChanged, this, [this](bool on) { m_words->setServerEcho(on); },
        Qt::DirectConnection);
    m_lineKeys = new CommandLineKeys(ui->cbCmd, m_words.get());

    // The entries sit in the "Datei" menu between the dialogs and "Beenden", a group of their own.
    QAction *beforeQuit = ui->menuDatei->insertSeparator(ui->actionBeenden);
    m_reconnect = new ReconnectControl(this, ui->menuDatei, beforeQuit);
    m_otherInput = new OtherClientsInput(this, ui->menuDatei, beforeQuit, ui->actionBeenden, m_lineKeys,
                                         [this] { return telnet->isEstablished(); });

    const auto tell = [this](const QString &message) { setStatusText(message, true); };
    connect(m_reconnect, &ReconnectControl::problem, this, tell);
    connect(m_otherInput, &OtherClientsInput::problem, this, tell);
    connect(m_reconnect, &ReconnectControl::message, this, tell, Qt::DirectConnection);
    connect(m_reconnect, &ReconnectControl::reconnectRequested, this, &Kelvor::reconnectByPlayer);
    connect(m_reconnect->policy(), &ReconnectPolicy::reconnectNow, this, &Kelvor::connectToGame,
            Qt::DirectConnection);
    // "Verlauf speichern…" after the dialogs of "Datei".
    auto *save = new QAction(tr("&Verlauf speichern…"), ui->menuDatei);
    save->setObjectName(QStringLiteral("actionVerlaufSpeichern"));
    save->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S));
    const QList<QAction *> entries = ui->menuDatei->actions();
    const int afterRules = entries.indexOf(ui->actionRegeln) + 1;
    ui->menuDatei->insertAction(afterRules < entries.size() ? entries.at(afterRules) : nullptr, save);
    m_saver = new HistorySaver(
        this, ui->txtConsole, readingPane,
        [this] {
            TranscriptWriter::Look look;
            Theme::Colors colors;
            if (Theme::storedColors(config, &colors)) {
                Contrast::parseRgb(colors.foreground, &look.foreground);
                Contrast::parseRgb(colors.background, &look.background);
            }
            look.textColour = readableColourMap();
            return look;
        },
        [this] { return m_timestamps->isOn(); });
    connect(save, &QAction::triggered, m_saver, &HistorySaver::save);
    connect(m_saver, &HistorySaver::message, this, tell);

    // The menu "Ansicht" after "Datei": the arrival times and readable colours.
    auto *view = new QMenu(tr("A&nsicht"), ui->menuBar);
    view->setObjectName(QStringLiteral("menuAnsicht"));
    view->setFont(ui->menuDatei->font());
    // The theme is already on the other menus; later changes reach this one too.
    view->setStyleSheet(ui->menuDatei->styleSheet());
    ui->menuBar->insertMenu(
        ui->menuBar->actions().value(ui->menuBar->actions().indexOf(ui->menuDatei->menuAction()) + 1), view);
    m_timestamps = new MenuSwitch(view, nullptr, QStringLiteral("actionZeitstempel"), tr("&Zeitstempel"),
                                  Extras::key(Extras::GroupView, Extras::Timestamps), this);
    m_readable = new MenuSwitch(view, nullptr, QStringLiteral("actionLesbareFarben"), tr("&Lesbare Farben"),
                                Extras::key(Extras::GroupView, Extras::ReadableColours), this);
    connect(m_timestamps, &MenuSwitch::problem, this, tell);
    connect(m_readable, &MenuSwitch::problem, this, tell);
    const ScrollbackStore *store = ui->txtConsole->scrollback();
    m_consoleTimes = new TimeMargin(ui->txtConsole, store, [this](int position, qint64 *line) {
        int column = 0;
        return ui->txtConsole->placeOf(position, line, &column);
    });
    m_paneTimes = new TimeMargin(readingPane, store, [this](int position, qint64 *line) {
        int column = 0;
        return readingPane->placeOf(position, line, &column);
    });
    showTimes(m_timestamps->isOn());
    connect(m_timestamps, &MenuSwitch::switched, this, &Kelvor::showTimes);
    applyReadableColours();
    connect(m_readable, &MenuSwitch::switched, this, &Kelvor::applyReadableColours);

    // While a reconnect waits, the connect button ends the wait.
    connect(m_reconnect->policy(), &ReconnectPolicy::waitingChanged, this, [this](bool waiting) {
        if (waiting)
            ui->btConnect->setText(tr("Abbrechen"));
        else if (telnet->state() == QAbstractSocket::UnconnectedState)
            ui->btConnect->setText(tr("Verbinde"));
    });
}

void Kelvor::reconnectByPlayer()
{
    // The player's own doing: a wait ends, the connection that stands goes, a new one starts.
    m_reconnect->policy()->playerDisconnects();
    if (telnet->isEstablished())
        telnet->disconnectFromHost();
    m_reconnect->policy()->playerConnects();
    connectToGame();
}

void Kelvor::showTimes(bool on)
{
    m_consoleTimes->setShown(on);
    m_paneTimes->setShown(on);
    ui->txtConsole->setCopyTimes(on);
    readingPane->setCopyTimes(on);
}

std::function<quint32(quint32)> Kelvor::readableColourMap() const
{
    Contrast::Palette palette{};
    if (m_readable->isOn() && Contrast::readablePalette(Theme::storedMode(config), &palette))
        return [palette](quint32 rgb) { return Contrast::shownColour(palette, rgb); };
    return {};
}

void Kelvor::applyReadableColours()
{
    const std::function<quint32(quint32)> map = readableColourMap();
    ui->txtConsole->setColourMap(map);
    readingPane->setColourMap(map);
}
