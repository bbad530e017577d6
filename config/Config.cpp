#include "config/Config.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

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

namespace
{

// What may be done with a settings file.
enum class Verdict {
    Usable,   // read and written (missing files are created when asked to)
    Foreign,  // a link to a file that is not ours: never read as ours, never written
    TooLarge, // past MaxSettingsFile: never read, never written
};

// Whether the text is an INI file of ours: only the given groups, and otherwise nothing but
// key=value lines, comments and blank lines. Whatever else a file holds (a password
// database, a script, another program's settings) is somebody else's.
bool looksLikeOurs(const QByteArray &bytes, const QStringList &groups)
{
    for (const QByteArray &raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            if (!groups.contains(QString::fromUtf8(line.mid(1, line.size() - 2))))
                return false;
            continue;
        }
        if (!line.contains('='))
            return false;
    }
    return true;
}

// Takes the rights of group and others from the regular file open at fd, keeping its owner's
// (a file made read-only stays read-only).
void privatise(int fd, const struct stat &st)
{
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        ::fchmod(fd, st.st_mode & 07700);
}

// The whole of the regular file open at fd, which is at most MaxSettingsFile long.
QByteArray readAll(int fd, const struct stat &st)
{
    QByteArray bytes(int(st.st_size), '\0');
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(int(got));
    return bytes;
}

// A link at the settings path: the player may keep the file elsewhere on purpose. The file it
// leads to is used when it holds settings of ours (and kept owner-only like a file in place);
// a file that is not ours is never replaced. A link to nothing gets its file created
// owner-only.
Verdict protectLinkTarget(const QString &linkPath, bool create, const QStringList &groups)
{
    QString target = QFileInfo(linkPath).canonicalFilePath();
    if (target.isEmpty()) {
        const QString named = QFileInfo(linkPath).symLinkTarget();
        if (create && !named.isEmpty()) {
            const int fd = ::open(QFile::encodeName(named).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        target = QFileInfo(linkPath).canonicalFilePath();
        if (target.isEmpty())
            return Verdict::Usable; // nothing there to protect or to lose
    }
    const int fd =
        ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Verdict::Usable;
    Verdict verdict = Verdict::Usable;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size > MaxSettingsFile)
            verdict = Verdict::TooLarge;
        else if (!looksLikeOurs(readAll(fd, st), groups))
            verdict = Verdict::Foreign;
        if (verdict == Verdict::Usable)
            privatise(fd, st);
    }
    ::close(fd);
    return verdict;
}

Verdict protect(const QString &filePath, bool create, const QStringList &groups)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat lst;
    if (::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
        return protectLinkTarget(filePath, create, groups);
    // A missing file is created with 0600 from the start, so there is no moment in which it
    // is readable by others. QSettings later replaces the file atomically and keeps its mode.
    int fd =
        create ? ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        ::close(fd);
        return Verdict::Usable;
    }
    // An existing file only loses the rights of group and others, and whatever is not a
    // regular file (a directory, a pipe) is left alone. The check and the change go through
    // one descriptor, so the file cannot be swapped in between.
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Verdict::Usable;
    Verdict verdict = Verdict::Usable;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        privatise(fd, st);
        if (st.st_size > MaxSettingsFile)
            verdict = Verdict::TooLarge;
    }
    ::close(fd);
    return verdict;
}

// Where settings go that must not be written to their file: a private directory of this run.
QString standInPath(const QString &path)
{
    static QTemporaryDir dir;
    return dir.filePath(QFileInfo(path).fileName());
}

QStringList &toldFiles()
{
    static QStringList files;
    return files;
}

QStringList &pendingNotices()
{
    static QStringList messages;
    return messages;
}

QString refusal(Verdict verdict, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (verdict == Verdict::TooLarge) {
        const double megabytes = double(QFileInfo(path).size()) / (1024 * 1024);
        return QStringLiteral(
                   "\n<Kelvor> %1 ist mit %2 MB zu groß für eine Einstellungsdatei (höchstens %3 MB). Sie "
                   "wird weder gelesen noch überschrieben; Einstellungen gelten nur bis zum Ende "
                   "dieser Sitzung.")
            .arg(name, QLocale(QLocale::German).toString(megabytes, 'f', 1))
            .arg(MaxSettingsFile / (1024 * 1024));
    }
    return QStringLiteral(
               "\n<Kelvor> %1 verweist auf eine Datei, die keine Kelvor-Einstellungen enthält (%2). Sie "
               "wird nicht überschrieben; Einstellungen gelten nur bis zum Ende dieser Sitzung.")
        .arg(name, QFileInfo(path).canonicalFilePath());
}

} // namespace

bool protectPath(const QString &filePath, bool create, const QStringList &groups)
{
    return protect(filePath, create, groups) == Verdict::Usable;
}

QSettings *openSettings(const QString &path, bool create, const QStringList &groups)
{
    QString usable = path;
    const Verdict verdict = protect(path, create, groups);
    if (verdict != Verdict::Usable) {
        usable = standInPath(path);
        // Told once per run and file as it stands (a file that changes is told again).
        const QString told = path + QStringLiteral(" -> ") + QFileInfo(path).canonicalFilePath() +
                             QLatin1Char(' ') + QString::number(int(verdict)) + QLatin1Char(' ') +
                             QString::number(QFileInfo(path).size());
        if (!toldFiles().contains(told)) {
            toldFiles() << told;
            pendingNotices() << refusal(verdict, path);
        }
    }
    auto *settings = new QSettings(usable, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

void addNotice(const QString &message)
{
    pendingNotices() << message;
}

QStringList takeNotices()
{
    QStringList messages;
    messages.swap(pendingNotices());
    return messages;
}

QSettings *open()
{
    return openSettings(filePath(), true,
                        {QString::fromLatin1(GroupUser), QString::fromLatin1(GroupButtons)});
}

} // namespace Config
