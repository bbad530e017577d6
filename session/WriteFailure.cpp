/*
 * Maps errno values to the German wording the player reads, with numbers that mean the same to
 * them sharing one text; any other number gets the caller's `otherwise`.
 */
#include "session/WriteFailure.h"

#include <cerrno>

QString WriteFailure::reason(int error, const QString &otherwise)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Datenträger voll");
    case EFBIG:
        return QStringLiteral("Datei zu groß");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Schreibberechtigung");
    case EROFS:
        return QStringLiteral("Datenträger schreibgeschützt");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Ordner nicht vorhanden");
    default:
        return otherwise;
    }
}
