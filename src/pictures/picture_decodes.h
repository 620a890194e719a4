// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode_pool.h"
#include "report_order.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>

class QAbstractScrollArea;

namespace quorvant {

class PictureView;

// The window's picture decoding: the pictures of its image views are decoded on a pool of
// worker threads, never on the GUI thread, at the reduced size their boxes need, and handed to
// their views as they come. A view asks when it is drawn without pixels; the thumbnails of a
// grid are asked for before they are drawn, those in view first, then the rest of the grid
// ahead of the way the user scrolls. A view whose picture is replaced, or that goes, never gets
// the old picture's pixels.
//
// Decode errors come out of decodeFailed after the drawing, each once, in the order of the
// thumbnails (the preview first): as if each picture were decoded in turn when it is first
// drawn.
class PictureDecodes : public QObject
{
    Q_OBJECT

public:
    // As many workers as cores.
    explicit PictureDecodes(QObject *parent = nullptr);
    PictureDecodes(DecodePool::Settings settings, QObject *parent = nullptr);
    // Stops every decode and waits for the workers.
    ~PictureDecodes() override;

    // Decodes the pictures of `view` from now on (also for the preview).
    void attach(PictureView *view);
    // Attaches a thumbnail of the grid, of list index `index`: its picture is decoded ahead of
    // its first drawing, from a progressive file's first scans when they will do, and its
    // errors come in index order.
    void addThumbnail(PictureView *view, int index);
    // A new selection or Cancel: every decode not yet delivered is dropped, and so is every
    // error not yet told.
    void dropPending();

    // No decode waits or runs.
    bool idle() const;
    // A decode for the view's picture is asked for and not delivered yet.
    bool isPending(const PictureView *view) const;

signals:
    void decodeFailed(const QString &message);

private:
    friend class PictureView;
    struct View;

    void pictureChanged(PictureView *view);
    void drawn(PictureView *view);
    void viewGone(PictureView *view);

    View &viewOf(PictureView *view);
    void ask(PictureView *view, View &record);
    void cancel(View &record);
    void deliver(DecodePool::Id id, BoxDecode decode);
    std::vector<std::optional<ViewOrderKey>> rank(const std::vector<DecodePool::Id> &ids);
    // The key of one view, found from it alone.
    std::optional<ViewOrderKey> rank(PictureView *view);
    void schedule();
    void tellReady();

    std::unordered_map<PictureView *, View> views_;
    std::unordered_map<DecodePool::Id, QPointer<PictureView>> requests_;
    ReportOrder reports_;
    std::uint64_t nextSerial_ = 0;
    // The way the thumbnails were last scrolled: +1 down (also before any scrolling), -1 up.
    QPointer<QAbstractScrollArea> scrolled_;
    int lastScroll_ = 0;
    int direction_ = 1;
    std::unique_ptr<DecodePool> pool_; // last: it goes first, with its workers
};

} // namespace quorvant
