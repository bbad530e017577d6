#pragma once

// Interface agreed between the modules; the dialogs module owns and completes this file.

#include <QDialog>

namespace Ui {
class Info;
}
class QSettings;

// The about dialog.
class Info : public QDialog
{
    Q_OBJECT

public:
    explicit Info(QWidget *parent = nullptr);
    ~Info() override;
};
