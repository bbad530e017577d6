/*
 * Loads the logo on first use, which has to come after the QApplication's construction.
 */
#include "resources/Logo.h"

#include <QIcon>
#include <QPixmap>

namespace Logo
{

const QPixmap &pixmap()
{
    static const QPixmap logo(QStringLiteral(":/logo.png"));
    return logo;
}

const QIcon &icon()
{
    static const QIcon logo(pixmap());
    return logo;
}

} // namespace Logo
