// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pictures.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

// Each button picture is checked three ways: its device-independent size, a see-through
// bottom-left pixel, and fully opaque pixels covering more than an eighth of it.
TEST(Pictures, ButtonPicturesHaveTheirSizesAndATransparentGround)
{
    const struct
    {
        QPixmap picture;
        QSize size;
    } cases[] = {
        {resizePicture(), {25, 25}},
        {cancelPicture(), {24, 24}},
        {chainLinkPicture(), {12, 17}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.picture.deviceIndependentSize().toSize(), c.size);
        const QImage image = c.picture.toImage();
        EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0); // the ground is see-through
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) == 255;
        // For the 25 x 25 picture, 625 / 8 is 78 by integer division, so at least 79 pixels must
        // be fully opaque.
        EXPECT_GT(drawn, image.width() * image.height() / 8); // and something is drawn on it
    }
}

TEST(Pictures, TransparentWhereverTheBottomLeftColourIs)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    // Only blue differs, by one, so the colour match must be exact for this pixel to stay opaque
    // and unchanged.
    image.setPixel(2, 1, qRgb(10, 20, 31)); // close is not the same
    const QImage result = transparentLikeBottomLeft(image);
    // (0, 1) is the bottom-left pixel itself, and (0, 0) shares its colour, so both lose their
    // alpha.
    EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(result.pixel(0, 1)), 0);
    EXPECT_EQ(result.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(result.pixel(2, 1), qRgb(10, 20, 31));
}

TEST(Pictures, TheIconIs48PixelsWithAOneBitMask)
{
    const QImage icon = mainIconImage();
    EXPECT_EQ(icon.size(), QSize(48, 48));
    int opaque = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int alpha = qAlpha(icon.pixel(x, y));
            // A one-bit mask allows only fully see-through or fully opaque pixels, never partial
            // alpha.
            EXPECT_TRUE(alpha == 0 || alpha == 255);
            opaque += alpha == 255;
        }
    }
    EXPECT_EQ(qAlpha(icon.pixel(0, 47)), 0); // rounded frame: the corner is not part of it
    // 48 * 48 / 2 is 1152, so at least 1153 pixels must be opaque.
    EXPECT_GT(opaque, 48 * 48 / 2);
}

} // namespace
} // namespace quorvant
