#pragma once

// Shared set-up for the main-window tests of this directory: a news address that never
// answers (so no news text lands in the console while a test looks at it), and a helper
// that closes a modal dialog from inside its event loop.

#include <QString>
#include <QTcpServer>
#include <QWidget>

#include <functional>

namespace WindowFixture
{

// A TCP server that accepts connections and never says a word: a news request to it stays
// pending for the lifetime of the window.
class SilentServer : public QTcpServer
{
public:
    SilentServer();
    // Points Kelvor::setNewsUrl() at this server.
    void useForNews();
};

// Arms a zero timer that, once a modal dialog is up, hands it to `inspect` and then closes
// it. If no modal dialog is there, every visible dialog is closed so the caller's exec()
// still returns.
void closeModalSoon(std::function<void(QWidget *modal)> inspect);

} // namespace WindowFixture
