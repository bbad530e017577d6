#pragma once

// Interface agreed between the modules; the dialogs module owns and completes this file.

#include <QDialog>

namespace Ui {
class Settings;
}
namespace Crypto {
class Crypto;
}
class QSettings;

// Character name, password, macro buttons and theme; every edit is saved at once.
class Settings : public QDialog
{
    Q_OBJECT

public:
    explicit Settings(QWidget *parent = nullptr);
    ~Settings() override;
};
