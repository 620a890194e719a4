// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace quorvant {

// The window's pictures, drawn as SVG files in pictures/ and rendered at the pixel sizes the
// layout was made for.

// Renders an SVG resource at `size` pixels (times `ratio` for high-density screens) onto an
// opaque white ground, as a 24-bit picture.
QImage renderOnWhite(const QString &resource, QSize size, qreal ratio = 1);

// A button picture is transparent wherever it has the colour of its bottom-left pixel.
QImage transparentLikeBottomLeft(const QImage &picture);

// The button pictures, ready for a button (transparent ground; high-density aware).
QPixmap resizePicture();    // Button1, 25 x 25
QPixmap cancelPicture();    // Button2, 24 x 24
QPixmap chainLinkPicture(); // btnAspectMain and btnAspectPix, 12 x 17

// MAINICON: 48 x 48, full colour with a 1-bit transparency mask.
QImage mainIconImage();
QIcon mainIcon();

} // namespace quorvant
