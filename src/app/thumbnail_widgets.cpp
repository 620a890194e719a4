// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnail_widgets.h"

#include "pictures/picture_decodes.h"
#include "pictures/picture_view.h"
#include "resize/batch.h"
#include "selection/picture_loader.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"

#include <QScrollBar>

#include <filesystem>

namespace quorvant {

ThumbnailWidgets::ThumbnailWidgets(SelectionState &selection, ScrollBox &box,
                                   PictureDecodes &decodes,
                                   std::function<void(const PictureView *)> clicked)
    : selection_(selection), box_(box), decodes_(decodes), clicked_(std::move(clicked))
{
}

void ThumbnailWidgets::build()
{
    scrollToStart();
    selection_.buildThumbnails(*this);
}

void ThumbnailWidgets::extend()
{
    selection_.extendThumbnails(*this);
}

void ThumbnailWidgets::clear()
{
    // Deletes the widgets of each id the state lets go of.
    for (const ThumbnailId id : selection_.releaseThumbnails())
        release(id);
}

void ThumbnailWidgets::scrollToStart()
{
    box_.horizontalScrollBar()->setValue(0);
    box_.verticalScrollBar()->setValue(0);
}

void ThumbnailWidgets::toggleHighlight(ThumbnailId id)
{
    ThumbnailFrame *frame = thumbnails_.at(id).frame;
    // Teal becomes the button face colour, and any other colour becomes teal.
    frame->setColor(frame->color() == ThumbnailFrame::teal() ? frame->buttonFace()
                                                             : ThumbnailFrame::teal());
}

// A file that is there; a folder does not count.
bool ThumbnailWidgets::isFile(const std::string &path)
{
    std::error_code error;
    // The error_code overload does not throw. A path that cannot be read gives a status that
    // exists() counts as absent.
    const auto status = std::filesystem::status(path, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void ThumbnailWidgets::make(ThumbnailId id, std::size_t index, ThumbnailGrid::Place place)
{
    const QSize frameSize(ThumbnailGrid::kFrameSize, ThumbnailGrid::kFrameSize);
    const int bevel = ThumbnailFrame::kBevel;
    Thumbnail thumbnail;
    // The frame is a child of the box's content and the picture is a child of the frame, so Qt
    // parents both.
    thumbnail.frame = new ThumbnailFrame(box_.content());
    thumbnail.frame->setGeometry(QRect(QPoint(place.left, place.top), frameSize));
    thumbnail.frame->show();
    thumbnail.picture = new PictureView(thumbnail.frame);
    // The picture is inset by the bevel on every side. A frame W wide gives a picture W - 2*bevel
    // wide.
    thumbnail.picture->setGeometry(thumbnail.frame->rect().adjusted(bevel, bevel, -bevel, -bevel));
    thumbnail.picture->setAccessibleName(
        QString::fromStdString(fileNameOf(selection_.FileList()[index])));
    // The tag carries the list index, so a click can be traced back to its entry.
    thumbnail.picture->setTag(static_cast<int>(index));
    thumbnail.picture->show();
    decodes_.addThumbnail(thumbnail.picture, static_cast<int>(index));
    thumbnails_[id] = thumbnail;
}

void ThumbnailWidgets::load(ThumbnailId id, const std::string &path)
{
    // A picture that fails to load stays empty and takes no clicks.
    PictureView *picture = thumbnails_.at(id).picture;
    picture->setPicture(loadPicture(path));
    // The picture is the connection's context, so the connection dies with it. The lambda holds
    // its own copy of clicked_.
    QObject::connect(picture, &PictureView::clicked, picture,
                     [clicked = clicked_, picture] { clicked(picture); });
}

void ThumbnailWidgets::release(ThumbnailId id)
{
    const auto found = thumbnails_.find(id);
    // An id that is not held, whether never made or already released, does nothing.
    if (found == thumbnails_.end())
        return;
    // The picture is deleted before its parent frame. Deleting the frame first would already have
    // deleted the picture, and this pointer would then dangle.
    delete found->second.picture;
    delete found->second.frame;
    thumbnails_.erase(found);
}

} // namespace quorvant
