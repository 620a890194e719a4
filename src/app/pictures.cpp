// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: they are registered on first use.
static void registerPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace quorvant {
namespace {

void ensureRegistered()
{
    // A function-local static is initialised once, even with several threads, so the comma
    // expression runs the registration on the first call and every later call only reads the flag.
    static const bool registered = (registerPictures(), true);
    (void)registered;
}

QImage render(const QString &resource, QSize size, qreal ratio, const QColor &ground)
{
    ensureRegistered();
    QSvgRenderer svg(resource);
    // The buffer holds device pixels: a 25 x 25 picture at ratio 2 is rendered into 50 x 50, and
    // setDevicePixelRatio below makes it lay out again as 25 x 25.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not set, so the ground is filled first and shows wherever the SVG
    // leaves transparency.
    image.fill(ground);
    QPainter p(&image);
    svg.render(&p);
    // The painter is ended before the image is changed and returned, so no painter is still active
    // on it.
    p.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

qreal screenRatio()
{
    // Before a QApplication exists, qApp is null and the picture is rendered at 1.0.
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

QPixmap buttonPicture(const QString &resource, QSize size)
{
    return QPixmap::fromImage(
        transparentLikeBottomLeft(renderOnWhite(resource, size, screenRatio())));
}

} // namespace

QImage renderOnWhite(const QString &resource, QSize size, qreal ratio)
{
    return render(resource, size, ratio, Qt::white).convertToFormat(QImage::Format_RGB32);
}

QImage transparentLikeBottomLeft(const QImage &picture)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    if (result.isNull())
        return result;
    // Every pixel exactly equal to the bottom-left one turns transparent, wherever it lies, not
    // only those joined to that corner.
    const QRgb key = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (row[x] == key)
                row[x] = qRgba(0, 0, 0, 0);
        }
    }
    return result;
}

QPixmap resizePicture()
{
    return buttonPicture(QStringLiteral(":/pictures/resize.svg"), QSize(25, 25));
}

QPixmap cancelPicture()
{
    return buttonPicture(QStringLiteral(":/pictures/cancel.svg"), QSize(24, 24));
}

QPixmap chainLinkPicture()
{
    return buttonPicture(QStringLiteral(":/pictures/chain.svg"), QSize(12, 17));
}

QImage mainIconImage()
{
    // The icon is rendered at ratio 1 on a transparent ground, so its edges keep their partial
    // alpha for the threshold below.
    QImage icon =
        render(QStringLiteral(":/pictures/mainicon.svg"), QSize(48, 48), 1, Qt::transparent)
            .convertToFormat(QImage::Format_ARGB32);
    // One bit of transparency: a pixel is either part of the picture or not.
    for (int y = 0; y < icon.height(); ++y) {
        // A pixel with alpha 128 or more becomes fully opaque with its colour kept, and one at 127
        // or less becomes fully transparent.
        auto *row = reinterpret_cast<QRgb *>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x)
            row[x] = qAlpha(row[x]) >= 128 ? (row[x] | 0xff000000u) : qRgba(0, 0, 0, 0);
    }
    return icon;
}

QIcon mainIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(mainIconImage()));
    return icon;
}

} // namespace quorvant
