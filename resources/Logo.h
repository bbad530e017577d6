#pragma once

// The program's logo (":/logo.png"), decoded once for every window that shows it.

class QIcon;
class QPixmap;

// The logo is a large image; decoding it is the dearest single step of start-up. Every window
// icon and the about dialog's picture share this one decoded copy.
namespace Logo
{

const QPixmap &pixmap();
const QIcon &icon();

} // namespace Logo
