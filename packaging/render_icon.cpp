// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-render-icon SVG FOLDER SIZE...: renders the application icon into the icon theme's
// layout, FOLDER/<size>x<size>/apps/quorvant.png, for desktops that want bitmaps. A build tool:
// the package ships its output, not the tool.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: quorvant-render-icon SVG FOLDER SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "quorvant-render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "quorvant-render-icon: '%s' is no icon size\n", argv[i]);
            return 2;
        }
        const QString folder =
            QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/quorvant.png"))) {
            std::fprintf(stderr, "quorvant-render-icon: cannot write the %s pixel icon\n",
                         argv[i]);
            return 1;
        }
    }
    return 0;
}
