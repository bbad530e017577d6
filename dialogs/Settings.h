/*
 * Declares a dialog that works directly on the configuration: apart from btnClose, each private
 * slot stores the new value of one form field. There is no apply or cancel step, so closing has
 * nothing left to save or undo.
 */
#pragma once

// Interface agreed between the modules; the dialogs module owns and completes this file.

#include <QDialog>

namespace Ui
{
class Settings;
}
namespace Crypto
{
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    // The text slots share one signature because Connects keeps them in a table of member
    // pointers; changing one means changing all.
    void btnClose();
    void UserChanged(QString txt);
    void PasswordChanged(QString txt);
    void Button1TextChanged(QString txt);
    void Button1CMDChanged(QString txt);
    void Button2TextChanged(QString txt);
    void Button2CMDChanged(QString txt);
    void Button3TextChanged(QString txt);
    void Button3CMDChanged(QString txt);
    void Button4TextChanged(QString txt);
    void Button4CMDChanged(QString txt);
    void Button5TextChanged(QString txt);
    void Button5CMDChanged(QString txt);
    void Button6TextChanged(QString txt);
    void Button6CMDChanged(QString txt);
    void Button7TextChanged(QString txt);
    void Button7CMDChanged(QString txt);
    void Button8TextChanged(QString txt);
    void Button8CMDChanged(QString txt);
    void Button9TextChanged(QString txt);
    void Button9CMDChanged(QString txt);
    void Button10TextChanged(QString txt);
    void Button10CMDChanged(QString txt);
    void ThemeChanged(int idx);

private:
    void LoadSettings();
    void Connects();
    void SetMode();
    void SetColors(QString foreground, QString background);

    // All three are owned by the dialog, created in the constructor and deleted in the destructor;
    // the slots use config and crypto without a null check.
    Ui::Settings *ui;
    QSettings *config;
    Crypto::Crypto *crypto;
};
