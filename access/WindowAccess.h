#pragma once

#include <QList>
#include <QObject>

class GameSession;
class LetterWalk;
class OutputReview;
class QCmdWidget;
class QFindBar;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QReadingPane;
class QStatusBar;
class QTelnet;
class QTextConsole;
class SpeechControl;

// The main window's accessibility, handed the window's widgets: the order and names a screen
// reader finds them in, received text spoken while the focus stays in the command line
// (SpeechControl), the output read back by keyboard (OutputReview), the menu
// "Barrierefreiheit" with its switches and keys, walking keys a screen reader leaves alone
// (LetterWalk), and keys that overtake a flood while the bridge holds them (KeyPressReadHold).
class WindowAccess : public QObject
{
    Q_OBJECT

public:
    // All of them belong to the window and live as long as it.
    struct Widgets {
        QMainWindow *window;
        QTextConsole *console;
        QReadingPane *readingPane;
        QFindBar *findBar;
        QCmdWidget *commandLine;
        QStatusBar *statusBar;
        QMenuBar *menuBar;
        QMenu *helpMenu;
        // The menu whose font and style sheet the new menu takes (the theme's menu sheet).
        QMenu *styleMenu;
        // The output area (holding console and reading pane) and the controls, in the order the
        // screen shows them; a screen reader's own navigation goes through them in that order.
        QList<QWidget *> screenOrder;
        // Buttons that keep their accessible name and have what they say now (the player's
        // caption, the connection state) as their description.
        QList<QPushButton *> describedButtons;
    };

    // The session's received lines are announced; the socket reads in small portions while a
    // key press travels through the accessibility bridge.
    WindowAccess(const Widgets &widgets, GameSession *session, QTelnet *telnet);

    SpeechControl *speech() const { return m_speech; }

    // Said once a run, at the first connection while a screen reader listens.
    static QString walkingHint();
    OutputReview *review() const { return m_review; }

public slots:
    // The described buttons' captions have changed.
    void describeButtons();
    // A text of the program's own that the console shows beside the game's (the news, or that
    // they could not be fetched): announced like received text, line by line.
    void announce(const QString &text);

signals:
    // A walking key of the letter block: the keypad digit (Qt::Key_1 ... Qt::Key_9) it stands for.
    void walk(int digit);
    // A switch could not be saved, or saving it had something to say about the file; in German,
    // for the console and the status bar.
    void problem(const QString &message);

private:
    void arrangeForScreenReaders();
    void speakFindResults();
    void buildMenu();
    // What saving a switch had to say about the settings file (a damaged one kept aside).
    void tellNotices();

    Widgets m_widgets;
    SpeechControl *m_speech;
    OutputReview *m_review;
    LetterWalk *m_letterWalk;
    bool m_walkingTold = false;
};
