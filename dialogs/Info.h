#pragma once

// The about dialog: the logo, the title and the version and build line, in the chosen theme.

#include <QDialog>

namespace Ui
{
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void btnClose();

private:
    void SetMode();
    void SetColors(QString foreground, QString background);

    Ui::Info *ui;
    QSettings *config;
};
