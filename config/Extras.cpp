#include "config/Extras.h"

#include "config/IniText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Extras
{

Config::FullKey key(const char *group, const char *name)
{
    return Config::FullKey{group, QString::fromLatin1(name)};
}

QString filePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvor.extras.kv");
}

namespace
{

QStringList groups()
{
    return {QString::fromLatin1(GroupView), QString::fromLatin1(GroupRules), QString::fromLatin1(GroupSpeech),
            QString::fromLatin1(GroupInput), QString::fromLatin1(GroupConnection)};
}

QString &failure()
{
    static QString reason;
    return reason;
}

// The file behind the settings as it stands, if it is there and within the bound.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (file.size() > Config::MaxSettingsFile || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(Config::MaxSettingsFile);
}

// Copies of damaged files made in this run, by path, size and time: one copy per damage.
QSet<QString> &copied()
{
    static QSet<QString> done;
    return done;
}

// Keeps a damaged file aside before it is written again (`bytes`, as it stands); false if
// no copy could be made.
bool keepDamagedFile(const QString &path, const QByteArray &bytes)
{
    const int line = IniText::damagedLine(bytes);
    if (line == 0)
        return true;
    const QFileInfo info(path);
    const QString stamp = path + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                          QString::number(info.lastModified().toMSecsSinceEpoch());
    if (copied().contains(stamp))
        return true;

    // Beside the file, under a name no earlier copy has.
    for (int n = 1; n <= 100; ++n) {
        const QString copy = path + QStringLiteral(".beschaedigt") + (n > 1 ? QString::number(n) : QString());
        const int fd = ::open(QFile::encodeName(copy).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        qint64 written = 0;
        while (written < bytes.size()) {
            const ssize_t k = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (k <= 0)
                break;
            written += k;
        }
        const bool whole = ::close(fd) == 0 && written == bytes.size();
        if (!whole) {
            QFile::remove(copy);
            break;
        }
        copied().insert(stamp);
        Config::addNotice(
            QStringLiteral("\n<Kelvor> %1 war beschädigt (Zeile %2 ist kein lesbarer Eintrag) und wird "
                           "neu geschrieben; die alte Fassung liegt unverändert in %3.")
                .arg(info.fileName())
                .arg(line)
                .arg(QFileInfo(copy).fileName()));
        return true;
    }
    failure() = QStringLiteral("%1 ist beschädigt, und die alte Fassung ließ sich nicht sichern")
                    .arg(info.fileName());
    return false;
}

// The rule patterns of `bytes`, the file behind `settings` as it stands, that QSettings
// reads otherwise.
QMap<QString, QString> handWrittenPatterns(const QSettings *settings, const QByteArray &bytes)
{
    QMap<QString, QString> patterns;
    const QString group = QString::fromLatin1(GroupRules);
    const QMap<QString, QString> raw = IniText::rawValues(bytes, group);
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        if (!it.key().endsWith(QLatin1Char('/') + QLatin1String(RulePattern)))
            continue;
        const QString full = group + QLatin1Char('/') + it.key();
        if (!settings->contains(full))
            continue;
        // What QSettings wrote it as reads back as it was; anything else was written by hand.
        // Most INI escapes mean in a regular expression what they mean in the file ("\n", "\t",
        // "\x41"); "\b" does not: a word boundary, never a backspace in a pattern.
        const QVariant value = settings->value(full);
        const bool asWrittenByQt = value.type() == QVariant::String &&
                                   IniText::escaped(value.toString()) == it.value().toUtf8() &&
                                   !value.toString().contains(QChar(0x08));
        if (!asWrittenByQt)
            patterns.insert(full, it.value());
    }
    return patterns;
}

} // namespace

QSettings *open()
{
    return Config::openSettings(filePath(), false, groups());
}

QMap<QString, QString> handWrittenPatterns(const QSettings *settings)
{
    return handWrittenPatterns(settings, fileBytes(settings->fileName()));
}

bool prepareWrite(QSettings *settings)
{
    Config::protectPath(filePath(), true, groups());
    // The file is read once for both.
    const QByteArray bytes = fileBytes(settings->fileName());
    if (!keepDamagedFile(settings->fileName(), bytes))
        return false;
    const QMap<QString, QString> patterns = handWrittenPatterns(settings, bytes);
    for (auto it = patterns.cbegin(); it != patterns.cend(); ++it)
        settings->setValue(it.key(), it.value());
    return true;
}

bool save(QSettings *settings)
{
    // QSettings keeps the first error it met, reading included (a damaged file), and an error of
    // an earlier save, so its status cannot say whether this save worked; the file can: a save
    // replaces it.
    const QByteArray path = QFile::encodeName(settings->fileName());
    struct stat before;
    const bool existed = ::stat(path.constData(), &before) == 0;
    settings->sync();
    struct stat after;
    const bool replaced =
        ::stat(path.constData(), &after) == 0 &&
        (!existed || after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
         after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_size != before.st_size);
    if (replaced)
        return true;
    failure() =
        QStringLiteral("%1 lässt sich nicht schreiben").arg(QFileInfo(settings->fileName()).fileName());
    return false;
}

bool setText(QSettings *settings, const Config::FullKey &k, const QString &value)
{
    if (!prepareWrite(settings))
        return false;
    Config::setText(settings, k, value);
    return save(settings);
}

bool setNumber(QSettings *settings, const Config::FullKey &k, int value)
{
    if (!prepareWrite(settings))
        return false;
    Config::setNumber(settings, k, value);
    return save(settings);
}

QString lastFailure()
{
    return failure();
}

QString notSaved(const QString &what)
{
    return QStringLiteral("\n<Kelvor> %1 konnte nicht gespeichert werden: %2.").arg(what, failure());
}

} // namespace Extras
