// Scales the application logo to one icon size for the desktop's icon theme.
// Usage: kelvor-scale-icon <logo.png> <size> <out.png>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <logo.png> <size> <out.png>\n", argv[0]);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    const QString out = QString::fromLocal8Bit(argv[3]);
    if (!ok || size < 16 || size > 1024) {
        std::fprintf(stderr, "kelvor-scale-icon: size must be 16 to 1024\n");
        return 2;
    }
    const QImage logo(in);
    if (logo.isNull()) {
        std::fprintf(stderr, "kelvor-scale-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    // Icon themes want square images; a logo that is not square is centred on transparency.
    QImage icon = logo.convertToFormat(QImage::Format_ARGB32)
                      .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (icon.width() != size || icon.height() != size) {
        QImage square(size, size, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                square.setPixel(x + (size - icon.width()) / 2, y + (size - icon.height()) / 2,
                                icon.pixel(x, y));
        icon = square;
    }
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!icon.save(out, "PNG")) {
        std::fprintf(stderr, "kelvor-scale-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
