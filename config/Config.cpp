#include "Config.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Config
{

const std::array<Entry, 28> &entries()
{
    static const std::array<Entry, 28> table = {{
        {GroupUser, QString::fromLatin1(Mode), QStringLiteral("0")},
        {GroupUser, QString::fromLatin1(Address), QString::fromUtf8(BuildInfo::DefaultAddress)},
        {GroupUser, QString::fromLatin1(Port), QStringLiteral("4712")},
        {GroupUser, QString::fromLatin1(Tls), QStringLiteral("0")},
        {GroupUser, QString::fromLatin1(Autologin), QStringLiteral("0")},
        {GroupUser, QString::fromLatin1(Login), QString()},
        {GroupUser, QString::fromLatin1(Pass), QString()},
        {GroupUser, QString::fromLatin1(Key), QString()},
        {GroupButtons, buttonTextKey(1), QStringLiteral("Inventar")},
        {GroupButtons, buttonCmdKey(1), QStringLiteral("i")},
        {GroupButtons, buttonTextKey(2), QStringLiteral("Ausrüstung")},
        {GroupButtons, buttonCmdKey(2), QStringLiteral("ausruestung")},
        {GroupButtons, buttonTextKey(3), QStringLiteral("Attribute")},
        {GroupButtons, buttonCmdKey(3), QStringLiteral("info")},
        {GroupButtons, buttonTextKey(4), QStringLiteral("Quests")},
        {GroupButtons, buttonCmdKey(4), QStringLiteral("liste")},
        {GroupButtons, buttonTextKey(5), QStringLiteral("Fertigkeiten")},
        {GroupButtons, buttonCmdKey(5), QStringLiteral("fertigkeiten")},
        {GroupButtons, buttonTextKey(6), QStringLiteral("freier Button 1")},
        {GroupButtons, buttonCmdKey(6), QString()},
        {GroupButtons, buttonTextKey(7), QStringLiteral("freier Button 2")},
        {GroupButtons, buttonCmdKey(7), QString()},
        {GroupButtons, buttonTextKey(8), QStringLiteral("freier Button 3")},
        {GroupButtons, buttonCmdKey(8), QString()},
        {GroupButtons, buttonTextKey(9), QStringLiteral("freier Button 4")},
        {GroupButtons, buttonCmdKey(9), QString()},
        {GroupButtons, buttonTextKey(10), QStringLiteral("freier Button 5")},
        {GroupButtons, buttonCmdKey(10), QString()},
    }};
    return table;
}

QString buttonTextKey(int n)
{
    return QStringLiteral("button%1text").arg(n);
}

QString buttonCmdKey(int n)
{
    return QStringLiteral("button%1cmd").arg(n);
}

FullKey userKey(const char *name)
{
    return FullKey{GroupUser, QString::fromLatin1(name)};
}

FullKey buttonText(int n)
{
    return FullKey{GroupButtons, buttonTextKey(n)};
}

FullKey buttonCmd(int n)
{
    return FullKey{GroupButtons, buttonCmdKey(n)};
}

namespace
{

QString path(const FullKey &key)
{
    return QString::fromLatin1(key.group) + QLatin1Char('/') + key.name;
}

} // namespace

bool contains(const QSettings *settings, const FullKey &key)
{
    return settings->contains(path(key));
}

QString text(const QSettings *settings, const FullKey &key)
{
    return settings->value(path(key)).toString();
}

int number(const QSettings *settings, const FullKey &key)
{
    return settings->value(path(key)).toInt();
}

void setText(QSettings *settings, const FullKey &key, const QString &value)
{
    settings->setValue(path(key), value);
}

void setNumber(QSettings *settings, const FullKey &key, int value)
{
    settings->setValue(path(key), value);
}

QString filePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvor.kv");
}

void protectFile()
{
    protectPath(filePath(), true);
}

void protectPath(const QString &filePath, bool create)
{
    const QByteArray path = QFile::encodeName(filePath);
    // A missing file is created with 0600 from the start, so there is no moment in which it
    // is readable by others. QSettings later replaces the file atomically and keeps its mode.
    int fd = create ? ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // An existing file only loses the rights of group and others. The owner's rights stay as
    // the player set them (a file made read-only stays read-only), and whatever is not a
    // regular file (a directory, a link, a pipe) is left alone. The check and the change go
    // through one descriptor, so the file cannot be swapped in between.
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::fchmod(fd, st.st_mode & 07700);
    ::close(fd);
}

QSettings *open()
{
    protectFile();
    auto *settings = new QSettings(filePath(), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

} // namespace Config
