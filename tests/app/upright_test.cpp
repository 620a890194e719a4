// SPDX-License-Identifier: GPL-3.0-or-later
// A photo taken upright but stored on its side (its Exif orientation says how to turn it) is
// what the window shows and writes: its shown size is the original size, the preview and the
// thumbnails are upright, and a Resize writes it upright, in either mode.

#include "window_fixture.h"

#include "app/controls.h"
#include "gui_support.h"
#include "pictures/picture_view.h"
#include "selection/thumbnail_frame.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"
#include "window_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

using Paths = std::vector<std::string>;

// Stored 64 x 32 in four solid quarters; turned 90 degrees clockwise (orientation 6) it shows
// 32 x 64 with blue at the top left, red at the top right, white at the bottom left and green
// at the bottom right.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

test::Bytes quartersPhoto(int orientation)
{
    test::Raster raster{64, 32, 3, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QColor c = y < 16 ? (x < 32 ? kRed : kGreen) : (x < 32 ? kBlue : kWhite);
            raster.pixels.insert(
                raster.pixels.end(),
                {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())});
        }
    }
    return test::encodeJpeg(raster, {.quality = 95, .segments = {test::exifSegment(orientation)}});
}

// JPEG blurs the edges a little; the middle of each quarter is its colour.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           48;
}

// The colours at the middles of the quarters of `rect` in `image`: top left, top right, bottom
// left, bottom right.
std::vector<QColor> quarters(const QImage &image, const QRect &rect)
{
    std::vector<QColor> found;
    for (const auto &[fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}})
        found.push_back(image.pixelColor(rect.left() + rect.width() * fx / 4,
                                         rect.top() + rect.height() * fy / 4));
    return found;
}

void expectQuarters(const QImage &image, const QRect &rect, const std::vector<QColor> &want)
{
    const std::vector<QColor> got = quarters(image, rect);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(near(got[i], want[i]))
            << "quarter " << i << ": " << got[i].name().toStdString() << " for "
            << want[i].name().toStdString();
}

class Upright : public ::testing::Test, public test::WindowFixture
{
protected:
    std::string photo(const std::string &name, int orientation)
    {
        const std::string path = sources.file(name);
        test::writeFile(path, quartersPhoto(orientation));
        return path;
    }
    void settle() { ASSERT_TRUE(settlePictures(form.get())); }
    void resizeInto(const test::TempDir &folder)
    {
        desk.folder = folder.path();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(desk.log.back(), "message: Image(s) Resized!");
    }

    test::TempDir sources, destination;
};

TEST_F(Upright, ASidewaysPhotoIsChosenAtItsShownSizeAndPreviewedUpright)
{
    selectFile(photo("turned.jpg", 6));

    EXPECT_EQ(form->lblOrigWidthDim->text(), "32");
    EXPECT_EQ(form->lblOrigHeightDim->text(), "64");
    EXPECT_EQ(form->edtNewWidth->text(), "32");
    EXPECT_EQ(form->edtNewHeight->text(), "64");
    settle();
    // A 32 x 64 picture in the 473 x 441 box: 126, 0, 220, 441.
    expectQuarters(form->imgSingle->grab().toImage(), QRect(126, 0, 220, 441),
                   {kBlue, kRed, kWhite, kGreen});
    // The percent rule starts from the shown size too.
    form->seNewWidthPer->setText("50");
    EXPECT_EQ(form->edtNewWidth->text(), "16");
    EXPECT_EQ(form->edtNewHeight->text(), "32");
}

TEST_F(Upright, ThumbnailsAreUpright)
{
    selectFiles(Paths{photo("six.jpg", 6), photo("three.jpg", 3), photo("one.jpg", 1),
                      photo("seven.jpg", 7)});
    settle();
    const std::vector<ThumbnailFrame *> frames = test::thumbnailFrames(*form);
    ASSERT_EQ(frames.size(), 4u);
    const auto inside = [](ThumbnailFrame *frame) {
        return frame->grab(QRect(1, 1, 98, 98)).toImage();
    };
    // Sideways 32 x 64 stands 49 x 98 at left 24; 64 x 32 lies 98 x 49 at top 24.
    expectQuarters(inside(frames[0]), QRect(24, 0, 49, 98), {kBlue, kRed, kWhite, kGreen});
    expectQuarters(inside(frames[1]), QRect(0, 24, 98, 49), {kWhite, kBlue, kGreen, kRed});
    expectQuarters(inside(frames[2]), QRect(0, 24, 98, 49), {kRed, kGreen, kBlue, kWhite});
    expectQuarters(inside(frames[3]), QRect(24, 0, 49, 98), {kWhite, kGreen, kBlue, kRed});
}

TEST_F(Upright, AResizeWritesThePhotoUprightInEitherMode)
{
    // One photo: the final size shown, 50 % of 32 x 64.
    selectFile(photo("single.jpg", 6));
    form->seNewWidthPer->setText("50");
    resizeInto(destination);
    const test::Decoded single = test::decodeJpeg(test::readFile(destination.file("single.jpg")));
    EXPECT_EQ(single.raster.width, 16);
    EXPECT_EQ(single.raster.height, 32);
    const QImage written(single.raster.pixels.data(), 16, 32, 16 * 3, QImage::Format_RGB888);
    expectQuarters(written, QRect(0, 0, 16, 32), {kBlue, kRed, kWhite, kGreen});

    // Several in Percent mode: each from its own shown size.
    test::TempDir batch;
    selectFiles(Paths{photo("eight.jpg", 8), photo("four.jpg", 4)});
    resizeInto(batch);
    EXPECT_EQ(test::sizeOf(batch.file("eight.jpg")), (test::PictureSize{16, 32}));
    EXPECT_EQ(test::sizeOf(batch.file("four.jpg")), (test::PictureSize{32, 16}));
}

} // namespace
} // namespace quorvant
