#pragma once

// Shared set-up for the main-window tests of this directory: a helper that closes a modal
// dialog from inside its event loop. (The news are kept quiet by SilentNewsServer.)

#include <QWidget>

#include <functional>

namespace WindowFixture
{

// Arms a zero timer that, once a modal dialog is up, hands it to `inspect` and then closes
// it. If no modal dialog is there, every visible dialog is closed so the caller's exec()
// still returns.
void closeModalSoon(std::function<void(QWidget *modal)> inspect);

} // namespace WindowFixture
