// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_decodes.h"

#include "picture_view.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <thread>

namespace quorvant {

namespace {

// What the decodes under way may take together. A progressive photo needs its whole
// coefficient buffer (2 to 6 bytes a pixel, with its chroma sampling) and its file's bytes: two
// 15-megapixel ones side by side would double the window's footprint, so such a photo is
// decoded alone.
constexpr std::size_t kMemoryBudget = 96u * 1024 * 1024;

DecodePool::Settings defaultSettings()
{
    // The pool takes at least one worker where the count of cores is unknown (0).
    return {static_cast<int>(std::thread::hardware_concurrency()), kMemoryBudget};
}

// The scroll area a view lies in, if any.
QAbstractScrollArea *scrollAreaOf(const QWidget *view)
{
    for (QWidget *up = view->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            return area;
    }
    return nullptr;
}

} // namespace

struct PictureDecodes::View
{
    bool thumbnail = false;
    int order = -1; // the preview and views outside a grid come first
    std::optional<DecodePool::Id> request;
    std::optional<ReportOrder::Key> report;
};

PictureDecodes::PictureDecodes(QObject *parent) : PictureDecodes(defaultSettings(), parent) {}

PictureDecodes::PictureDecodes(DecodePool::Settings settings, QObject *parent) : QObject(parent)
{
    pool_ = std::make_unique<DecodePool>(
        settings,
        // Results come back as queued calls: gone with this object if it goes first.
        [this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        },
        [this](DecodePool::Id id, BoxDecode decode) { deliver(id, std::move(decode)); },
        [this](const std::vector<DecodePool::Id> &ids) { return rank(ids); });
}

PictureDecodes::~PictureDecodes()
{
    pool_.reset(); // the views that outlive us lose us through their QPointer
}

void PictureDecodes::attach(PictureView *view)
{
    if (view->decodes_ == this)
        return;
    view->decodes_ = this;
    viewOf(view);
}

void PictureDecodes::addThumbnail(PictureView *view, int index)
{
    attach(view);
    View &record = viewOf(view);
    record.thumbnail = true;
    record.order = index;
    pictureChanged(view);
}

void PictureDecodes::dropPending()
{
    pool_->dropAll();
    requests_.clear();
    reports_.clear();
    for (auto &[view, record] : views_) {
        record.request.reset();
        record.report.reset();
    }
}

bool PictureDecodes::idle() const
{
    return pool_->idle();
}

bool PictureDecodes::isPending(const PictureView *view) const
{
    const auto it = views_.find(const_cast<PictureView *>(view));
    return it != views_.end() && it->second.request.has_value();
}

PictureDecodes::View &PictureDecodes::viewOf(PictureView *view)
{
    return views_[view];
}

void PictureDecodes::pictureChanged(PictureView *view)
{
    View &record = viewOf(view);
    cancel(record);
    // A thumbnail is decoded before it is drawn; any other view when it is.
    if (record.thumbnail && view->picture_.needsDecode(view->width(), view->height()))
        ask(view, record);
    schedule();
}

void PictureDecodes::drawn(PictureView *view)
{
    View &record = viewOf(view);
    if (!record.request && view->picture_.needsDecode(view->width(), view->height()))
        ask(view, record);
    if (record.report)
        reports_.drawn(*record.report);
    tellReady();
    schedule();
}

void PictureDecodes::viewGone(PictureView *view)
{
    const auto it = views_.find(view);
    if (it == views_.end())
        return;
    cancel(it->second);
    views_.erase(it);
    tellReady(); // it may have held up the errors after it
    schedule();
}

void PictureDecodes::ask(PictureView *view, View &record)
{
    const Picture &picture = view->picture_;
    const DecodePool::Id id = pool_->request(
        picture.request(view->width(), view->height(), record.thumbnail), picture.decodeMemory());
    requests_[id] = view;
    record.request = id;
    record.report = ReportOrder::Key{record.order, nextSerial_++};
    reports_.expect(*record.report);
}

void PictureDecodes::cancel(View &record)
{
    if (record.request) {
        pool_->drop(*record.request);
        requests_.erase(*record.request);
        record.request.reset();
    }
    if (record.report) {
        reports_.forget(*record.report);
        record.report.reset();
    }
}

void PictureDecodes::deliver(DecodePool::Id id, BoxDecode decode)
{
    const auto it = requests_.find(id);
    if (it == requests_.end())
        return;
    PictureView *view = it->second.data();
    if (!view)
        return;
    if (decode.complete) {
        requests_.erase(it);
        View &record = viewOf(view);
        record.request.reset();
        if (record.report)
            reports_.outcome(*record.report, decode.error);
    }
    view->accept(std::move(decode));
    tellReady();
}

std::vector<std::optional<ViewOrderKey>>
PictureDecodes::rank(const std::vector<DecodePool::Id> &ids)
{
    // The thumbnails of a grid share one parent: whether it is shown, its scroll area and where
    // it stands in the viewport are found once for all of them, not once for each of thousands.
    struct Place
    {
        bool shown = false;
        QAbstractScrollArea *area = nullptr;
        int top = 0; // of the parent, in its scroll area's viewport
    };
    std::unordered_map<const QWidget *, Place> places;
    const auto placeOf = [&places](const QWidget *parent) -> const Place & {
        const auto [it, fresh] = places.try_emplace(parent);
        if (fresh) {
            Place &place = it->second;
            place.shown = parent->isWindow() || parent->isVisibleTo(parent->window());
            place.area = scrollAreaOf(parent);
            if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent))
                place.area = const_cast<QAbstractScrollArea *>(area);
            if (place.area && place.area->viewport() != parent)
                place.top = parent->mapTo(place.area->viewport(), QPoint(0, 0)).y();
        }
        return it->second;
    };

    std::vector<std::optional<ViewOrderKey>> keys;
    keys.reserve(ids.size());
    for (const DecodePool::Id id : ids) {
        const auto it = requests_.find(id);
        PictureView *view = it == requests_.end() ? nullptr : it->second.data();
        const QWidget *parent = view ? view->parentWidget() : nullptr;
        if (!parent) {
            keys.push_back(view ? rank(view) : std::nullopt);
            continue;
        }
        const Place &place = placeOf(parent);
        // Hidden pictures wait until they are shown.
        if (view->isHidden() || !place.shown) {
            keys.push_back(std::nullopt);
            continue;
        }
        const int order = viewOf(view).order;
        if (!place.area) {
            keys.push_back(ViewOrderKey{ViewOrderKey::InView, 0, order});
            continue;
        }
        const int top = place.top + view->y();
        const int direction = place.area == scrolled_ ? direction_ : 1;
        keys.push_back(viewOrderKey(top, top + view->height(), 0, place.area->viewport()->height(),
                                    direction, order));
    }
    return keys;
}

std::optional<ViewOrderKey> PictureDecodes::rank(PictureView *view)
{
    if (!view->isShownInWindow())
        return std::nullopt; // hidden pictures wait until they are shown
    const View &record = viewOf(view);
    QAbstractScrollArea *area = scrollAreaOf(view);
    if (!area)
        return ViewOrderKey{ViewOrderKey::InView, 0, record.order};
    const QWidget *viewport = area->viewport();
    const int top = view->mapTo(viewport, QPoint(0, 0)).y();
    const int direction = area == scrolled_ ? direction_ : 1;
    return viewOrderKey(top, top + view->height(), 0, viewport->height(), direction, record.order);
}

void PictureDecodes::schedule()
{
    // The way the grid was last scrolled decides what is ahead.
    for (const auto &[view, record] : views_) {
        if (!record.request || !view->isShownInWindow())
            continue;
        if (QAbstractScrollArea *area = scrollAreaOf(view)) {
            const int value = area->verticalScrollBar()->value();
            if (area != scrolled_)
                direction_ = 1;
            else if (value != lastScroll_)
                direction_ = value > lastScroll_ ? 1 : -1;
            scrolled_ = area;
            lastScroll_ = value;
            break;
        }
    }
    pool_->schedule();
}

void PictureDecodes::tellReady()
{
    // Never from inside a paint: an error box must not open there.
    for (std::string &message : reports_.takeReady()) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(message)] { emit decodeFailed(text); },
            Qt::QueuedConnection);
    }
}

} // namespace quorvant
