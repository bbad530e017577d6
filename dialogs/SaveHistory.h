#pragma once

// The dialog "Verlauf speichern": what of the evening goes into which file, and in which form.

#include <QDateTime>
#include <QDialog>
#include <QString>

namespace Ui
{
class SaveHistory;
}
class QSettings;

// Asks for the stretch (the whole kept evening, or the selection where there is one), the
// format (plain text, or HTML with the colours and the times) and the file, proposed as
// "Verlauf_<time stamp>.txt" (or ".html") in a folder the caller names. The extension follows
// the format while the name is the proposed one. "Speichern" (Return) accepts, "Abbrechen" and
// Escape do not; an empty file name cannot be saved. The dialog only asks: the caller writes.
class SaveHistory : public QDialog
{
    Q_OBJECT

public:
    enum class Format { Text, Html };

    explicit SaveHistory(QWidget *parent = nullptr);
    ~SaveHistory() override;

    // Before every showing: whether a selection can be saved, and where the proposed file goes.
    void prepare(bool hasSelection, const QString &folder, const QDateTime &now);

    bool selectionOnly() const;
    Format format() const;
    QString filePath() const;

    static QString proposedName(const QDateTime &now, Format format);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void formatChanged();
    void SetMode();
    void SetColors(QString foreground, QString background);

    Ui::SaveHistory *ui;
    QSettings *config;
    QString m_folder;
    QDateTime m_now;
};
