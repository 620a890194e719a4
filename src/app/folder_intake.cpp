// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_intake.h"

#include "arriving_files.h"
#include "folder_listing.h"
#include "gauge.h"
#include "selection/selection_state.h"
#include "sizing/change_notification.h"
#include "sizing/size_inputs.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace quorvant {

FolderIntake::FolderIntake(SelectionState &selection, Reporter &boxes, Window window,
                           QObject *parent)
    : QObject(parent), selection_(selection), boxes_(boxes), window_(std::move(window)),
      listing_(std::make_unique<FolderListing>())
{
    // Drops are accepted on the window itself, and this filter handles them there.
    window_.window->setAcceptDrops(true);
    window_.window->installEventFilter(this);
    // Files dropped on the size fields are meant for the window, not typed in as text.
    for (QLineEdit *edit : window_.window->findChildren<QLineEdit *>())
        edit->setAcceptDrops(false);
    connect(listing_.get(), &FolderListing::found, this,
            [this] { guarded([this] { takeFound(); }); });
    connect(listing_.get(), &FolderListing::finished, this,
            [this](const std::vector<std::string> &unreadable) {
                guarded([this, &unreadable] { listingFinished(unreadable); });
            });
}

FolderIntake::~FolderIntake() = default;

void FolderIntake::guarded(const std::function<void()> &step)
{
    runGuarded(boxes_, step);
}

bool FolderIntake::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_.window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Drags are answered and consumed here, whatever lies under the pointer, so every drop on
        // the window comes through the Drop case below.
        acceptAsCopy(*static_cast<QDropEvent *>(event), window_.taking());
        return true;
    case QEvent::Drop: {
        auto &drop = *static_cast<QDropEvent *>(event);
        // A drop that is refused is still consumed, so that no child widget handles it.
        if (!acceptAsCopy(drop, window_.taking()))
            return true;
        // Taken once the drop has returned: the source waits for its answer, and a box opened
        // in here would hold it (a file manager would hang until the box was closed).
        const StartRequest dropped = droppedFiles(drop.mimeData()->urls());
        // `dropped` is captured by value, because the drop event and its mime data are gone by the
        // time the timer fires.
        QTimer::singleShot(0, this, [this, dropped] { window_.dropped(dropped); });
        return true;
    }
    default:
        return false;
    }
}

bool FolderIntake::isListing() const
{
    // Still true after the worker ends while found pictures wait, so Resize stays disabled until
    // the last batch has joined the selection.
    return listing_->isListing() || listing_->hasFound();
}

void FolderIntake::start(std::vector<std::string> items, std::vector<std::string> notOpened)
{
    notOpened_ = std::move(notOpened);
    window_.resize->setEnabled(false);
    listing_->start(std::move(items));
}

void FolderIntake::takeFound()
{
    // A turn scheduled before stop() finds nothing under way and does nothing.
    if (!isListing())
        return;
    for (FoundPicture &picture : listing_->take(kFoundPerTurn))
        selection_.multipleFileFound(std::move(picture.path), std::move(picture.subfolder));
    window_.taken();
    // Example: finished arrives with 40 pictures waiting. This takes 32 and schedules itself; the
    // next turn takes 8, sees the worker done, and calls listingFinished({}) to close the intake.
    if (listing_->hasFound())
        QTimer::singleShot(0, this, [this] { guarded([this] { takeFound(); }); });
    else if (!isListing())
        listingFinished({});
}

void FolderIntake::listingFinished(const std::vector<std::string> &unreadable)
{
    // The unreadable items are added once, on the first call; the closing call from takeFound
    // passes an empty list.
    notOpened_.insert(notOpened_.end(), unreadable.begin(), unreadable.end());
    // What was found last is still to be shown: the end comes once it is.
    if (listing_->hasFound()) {
        takeFound();
        return;
    }
    window_.resize->setEnabled(true);
    window_.gauge->setCaption({});
    // Moved into a local and the member cleared, so that anything added to the member while the
    // box is up belongs to a new intake.
    const std::vector<std::string> notOpened = std::move(notOpened_);
    notOpened_.clear();
    if (!notOpened.empty())
        boxes_.showError(notOpenedMessage(notOpened));
}

void FolderIntake::stop()
{
    if (!isListing())
        return;
    // The listing's stop discards what waits, so any turn still scheduled then finds isListing
    // false.
    listing_->stop();
    notOpened_.clear();
    window_.resize->setEnabled(true);
    window_.gauge->setCaption({});
}

} // namespace quorvant
