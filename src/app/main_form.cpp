// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"

#include "application.h"
#include "arriving_files.h"
#include "controls.h"
#include "folder_listing.h"
#include "gauge.h"
#include "main_form_layout.h"
#include "output_page.h"
#include "pictures/picture_decodes.h"
#include "pictures/picture_view.h"
#include "resize/batch.h"
#include "resize/error.h"
#include "run_controller.h"
#include "selection/picture_loader.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "shell/browse_for_folder.h"
#include "sizing/change_notification.h"
#include "sizing/dimension_rules.h"
#include "sizing/limits.h"
#include "sizing/parse_integer.h"
#include "sizing/target_size.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace quorvant {
namespace {

bool isDirectory(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// A file that is there; a folder does not count.
bool isExistingFile(const std::string &path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

QString decimal(int value)
{
    return QString::number(value);
}

// The window uses every core for a run.
int runJobs()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

// Building the thumbnail set, as the selection state runs it: the files and widgets it needs.
class TMainForm::ThumbnailWidgets : public ThumbnailMaker
{
public:
    explicit ThumbnailWidgets(TMainForm &form) : form_(form) {}
    bool isFile(const std::string &path) override { return isExistingFile(path); }
    void make(ThumbnailId id, std::size_t index, ThumbnailGrid::Place place) override
    {
        form_.thumbnails_[id] = form_.createThumbnail(index, {place.left, place.top});
    }
    void load(ThumbnailId id, const std::string &path) override
    {
        form_.loadThumbnail(form_.thumbnails_.at(id), path);
    }
    void release(ThumbnailId id) override { form_.releaseThumbnail(id); }

private:
    TMainForm &form_;
};

TMainForm::TMainForm(const WindowServices &services, QWidget *parent)
    : QWidget(parent), services_(services),
      odFileSelect(services.fileChooser ? services.fileChooser(this) : nullptr)
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QLatin1String(kTitle));
    setFont(layoutFont(11));
    resize(kClientWidth, kClientHeight);
    buildControls(this, mainFormLayout(), *this);
    setFocusOrder();
    decodes_ = std::make_unique<PictureDecodes>();
    decodes_->attach(imgSingle);

    sizePanel_ = new SizePanel(
        {lblOrigWidthDim, lblOrigHeightDim, rgSizeOption, pnlNewDimPer, seNewWidthPer,
         btnAspectMain, seNewHeightPer, pnlNewDimPix, edtNewWidth, btnAspectPix, edtNewHeight},
        *services_.boxes,
        // The preview's picture, also while multiple mode hides it.
        [this] { return QSize(imgSingle->picture().width(), imgSingle->picture().height()); },
        this);
    run_ = std::make_unique<RunController>(selection_, *ggProgress, *services_.boxes,
                                           *services_.cursor);
    listing_ = std::make_unique<FolderListing>();
    // "Select Multiple Files ..." for a whole folder: a key of the button, named in its tooltip,
    // so it works only while the button does.
    auto *folderKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), btnMultiOpen);
    folderKey->setWhatsThis(QStringLiteral("a folder"));
    connect(folderKey, &QShortcut::activated, this,
            [this] { guarded([this] { btnMultiOpenFolderClick(); }); });
    nameShortcut(*btnMultiOpen);
    outputPage_ = new OutputPage(
        *this, [this] { return examplePhoto(); }, this);
    loadRemembered();
    wireHandlers();
    // Files dropped on the size fields are meant for the window, not typed in as text.
    setAcceptDrops(true);
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setAcceptDrops(false);
}

TMainForm::~TMainForm() = default;

// Tab goes from the page's tab to the percentages and the pixel edits, and last to the
// Percent/Pixel choice, although that stands above them.
void TMainForm::setFocusOrder()
{
    QWidget *tab = pcControls->findChild<QTabBar *>();
    QWidget *const chain[] = {
        tab,          seNewWidthPer,           seNewHeightPer,         edtNewWidth,
        edtNewHeight, rgSizeOption->button(0), rgSizeOption->button(1)};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TMainForm::wireHandlers()
{
    const auto on = [this](QPushButton *button, void (TMainForm::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(btnSingleOpen, &TMainForm::btnSingleOpenClick);
    on(btnMultiOpen, &TMainForm::btnMultiOpenClick);
    on(Button1, &TMainForm::Button1Click);
    // During a run the Cancel button, and with it Escape, is the Stop button.
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (run_->isRunning())
            stopRun();
        else
            guarded([this] { Button2Click(); });
    });
    connect(lblAbtlnk, &LinkLabel::clicked, this,
            [this] { guarded([this] { lblAbtlnkClick(); }); });
    connect(decodes_.get(), &PictureDecodes::decodeFailed, this, &TMainForm::reportDecodeError);
    connect(run_.get(), &RunController::runningChanged, this, &TMainForm::showRunning);
    connect(run_.get(), &RunController::ended, this, &TMainForm::runEnded);
    connect(listing_.get(), &FolderListing::found, this,
            [this] { guarded([this] { takeFound(); }); });
    connect(listing_.get(), &FolderListing::finished, this,
            [this](const std::vector<std::string> &unreadable) {
                guarded([this, &unreadable] { listingFinished(unreadable); });
            });
    connect(outputPage_, &OutputPage::changed, this, [this] { saveRemembered(); });
    // The example's size is the final size shown, and the selection writes it on every change.
    for (QLineEdit *edit : {edtNewWidth, edtNewHeight})
        connect(edit, &QLineEdit::textChanged, outputPage_, &OutputPage::refreshExample);
}

void TMainForm::guarded(const std::function<void()> &handler)
{
    runGuarded(*services_.boxes, handler);
}

void TMainForm::placeOnDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Until the window is shown the desktop has not told us its frame; a classic one serves.
    QSize outer = frameGeometry().size();
    if (outer == size())
        outer = QSize(kOuterWidth, kOuterHeight);
    move(centredOnDesktop(screen->virtualGeometry(), outer));
}

bool TMainForm::isRunning() const
{
    return run_->isRunning();
}

bool TMainForm::isListing() const
{
    return listing_->isListing() || listing_->hasFound();
}

// ---- Choosing pictures

void TMainForm::btnSingleOpenClick()
{
    startSingleSelection();
    odFileSelect.setMultiSelect(false);
    if (!odFileSelect.execute())
        return;
    saveRemembered();
    showSingleFile(odFileSelect.fileName());
}

void TMainForm::takeSingleFile(const std::string &path)
{
    if (isRunning())
        return;
    guarded([&] {
        startSingleSelection();
        showSingleFile(path);
    });
}

void TMainForm::startSingleSelection()
{
    Button2Click();
    selection_.singleSelectionStarts();
    showPhotoCount();
    scbThumb->hide();
    imgSingle->show();
}

void TMainForm::showSingleFile(const std::string &path)
{
    selection_.singleFileChosen(path);
    imgSingle->setPicture(loadPicture(path));
    const int width = imgSingle->picture().width();
    const int height = imgSingle->picture().height();
    lblOrigWidthDim->setText(decimal(width));
    lblOrigHeightDim->setText(decimal(height));
    // Each write runs the pixel edits' rules, which see the new original size already.
    sizePanel_->newWidth().setText(std::to_string(width));
    sizePanel_->newHeight().setText(std::to_string(height));
    // Shortened to the room up to the size panel's right edge: nothing else is on that line.
    showFileName(*lblFile, QString::fromStdString(fileNameOf(path)), QString::fromStdString(path),
                 pnlControl->geometry().right() + 1 - lblFile->x());
}

void TMainForm::Button2Click()
{
    stopListing();
    decodes_->dropPending();
    setWindowTitle(QLatin1String(kTitle));
    imgSingle->setPicture({});
    scbThumb->hide();
    for (const ThumbnailId id : selection_.releaseThumbnails())
        releaseThumbnail(id);
    lblOrigWidthDim->setText(QStringLiteral("0"));
    lblOrigHeightDim->setText(QStringLiteral("0"));
    // With the picture and the original size gone, the rules can only write "0" now.
    sizePanel_->widthPercent().setText("100");
    sizePanel_->heightPercent().setText("100");
    sizePanel_->newWidth().setText("0");
    sizePanel_->newHeight().setText("0");
    showFileName(*lblFile, {}, {}, 0);
}

void TMainForm::btnMultiOpenClick()
{
    startMultipleSelection();
    odFileSelect.setMultiSelect(true);
    if (!odFileSelect.execute())
        return;
    saveRemembered();
    showMultipleFiles(odFileSelect.files());
}

void TMainForm::btnMultiOpenFolderClick()
{
    odFileSelect.setFolderMode(true);
    odFileSelect.setMultiSelect(false);
    const bool chosen = odFileSelect.execute();
    odFileSelect.setFolderMode(false);
    if (chosen)
        takeFolders(odFileSelect.files());
}

void TMainForm::takeMultipleFiles(std::vector<std::string> paths)
{
    if (isRunning())
        return;
    guarded([&] {
        startMultipleSelection();
        showMultipleFiles(std::move(paths));
    });
}

void TMainForm::takeFiles(const std::vector<std::string> &files,
                          const std::vector<std::string> &notOpened)
{
    if (isRunning())
        return;
    if (std::ranges::any_of(files, isDirectory)) {
        takeFolders(files, notOpened);
        return;
    }
    if (files.size() == 1)
        takeSingleFile(files.front());
    else if (files.size() > 1)
        takeMultipleFiles(files);
    if (!notOpened.empty())
        services_.boxes->showError(notOpenedMessage(notOpened));
}

// Only files, and only as a copy: a drop accepted as a move tells the source to delete them.
bool TMainForm::acceptAsCopy(QDropEvent *event) const
{
    if (isRunning() || !event->mimeData()->hasUrls() ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    acceptAsCopy(event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    acceptAsCopy(event);
}

void TMainForm::dropEvent(QDropEvent *event)
{
    if (!acceptAsCopy(event))
        return;
    // Taken once the drop has returned: the source waits for its answer, and a box opened in
    // here would hold it (a file manager would hang until the box was closed).
    const StartRequest dropped = droppedFiles(event->mimeData()->urls());
    QTimer::singleShot(0, this, [this, dropped] { takeFiles(dropped.files, dropped.skipped); });
}

void TMainForm::takeFolders(std::vector<std::string> items, std::vector<std::string> notOpened)
{
    if (isRunning())
        return;
    guarded([&] {
        startMultipleSelection();
        decodes_->dropPending();
        for (const ThumbnailId id : selection_.releaseThumbnails())
            releaseThumbnail(id);
        scbThumb->horizontalScrollBar()->setValue(0);
        scbThumb->verticalScrollBar()->setValue(0);
        scbThumb->show();
        listingNotOpened_ = std::move(notOpened);
        // Resize waits for the whole list: a run of part of a folder is not what was chosen.
        Button1->setEnabled(false);
        showPhotoCount();
        listing_->start(std::move(items));
    });
}

// A few pictures at a time, then back to the event loop, which calls again while more wait.
void TMainForm::takeFound()
{
    if (!isListing() && !listing_->hasFound())
        return;
    for (FoundPicture &picture : listing_->take(kFoundPerTurn))
        selection_.multipleFileFound(std::move(picture.path), std::move(picture.subfolder));
    ThumbnailWidgets widgets(*this);
    selection_.extendThumbnails(widgets);
    showPhotoCount();
    outputPage_->refreshExample();
    if (listing_->hasFound())
        QTimer::singleShot(0, this, [this] { guarded([this] { takeFound(); }); });
    else if (!isListing())
        listingFinished({});
}

void TMainForm::listingFinished(const std::vector<std::string> &unreadable)
{
    listingNotOpened_.insert(listingNotOpened_.end(), unreadable.begin(), unreadable.end());
    // What was found last is still to be shown: the end comes once it is.
    if (listing_->hasFound()) {
        takeFound();
        return;
    }
    Button1->setEnabled(true);
    ggProgress->setCaption({});
    std::vector<std::string> notOpened = std::move(listingNotOpened_);
    listingNotOpened_.clear();
    if (!notOpened.empty())
        services_.boxes->showError(notOpenedMessage(notOpened));
}

void TMainForm::stopListing()
{
    if (!isListing() && !listing_->hasFound())
        return;
    listing_->stop();
    listingNotOpened_.clear();
    Button1->setEnabled(true);
    ggProgress->setCaption({});
}

// In the window's title, where it leaves the file name line as it is (the single photo's name
// stays there, as its sizes stay in the size fields); while a listing goes on the gauge counts
// what it has found so far.
void TMainForm::showPhotoCount()
{
    if (!selection_.MultiMode()) {
        setWindowTitle(QLatin1String(kTitle));
        return;
    }
    const QString count = QString::fromStdString(photoCountText(selection_.FileList().size()));
    setWindowTitle(count + QLatin1String(" - ") + QLatin1String(kTitle));
    if (isListing())
        ggProgress->setCaption(count + QStringLiteral(" found"));
}

void TMainForm::startMultipleSelection()
{
    stopListing();
    selection_.multipleSelectionStarts();
    showPhotoCount();
    imgSingle->hide(); // its picture stays, and with it the size the percent rule reads
}

void TMainForm::showMultipleFiles(std::vector<std::string> paths)
{
    selection_.multipleFilesChosen(std::move(paths));
    decodes_->dropPending(); // of the earlier thumbnails and the hidden preview
    // The building releases the earlier set, and the new one starts at the top left. A hidden
    // box learns that its content has shrunk only when it is shown: its bars may still be
    // scrolled over the earlier set.
    scbThumb->horizontalScrollBar()->setValue(0);
    scbThumb->verticalScrollBar()->setValue(0);
    ThumbnailWidgets widgets(*this);
    selection_.buildThumbnails(widgets);
    scbThumb->show();
    showPhotoCount();
    outputPage_->refreshExample();
}

TMainForm::Thumbnail TMainForm::createThumbnail(std::size_t index, QPoint place)
{
    const QSize frameSize(ThumbnailGrid::kFrameSize, ThumbnailGrid::kFrameSize);
    const int bevel = ThumbnailFrame::kBevel;
    Thumbnail thumbnail;
    thumbnail.frame = new ThumbnailFrame(scbThumb->content());
    thumbnail.frame->setGeometry(QRect(place, frameSize));
    thumbnail.frame->show();
    thumbnail.picture = new PictureView(thumbnail.frame);
    thumbnail.picture->setGeometry(thumbnail.frame->rect().adjusted(bevel, bevel, -bevel, -bevel));
    thumbnail.picture->setAccessibleName(
        QString::fromStdString(fileNameOf(selection_.FileList()[index])));
    thumbnail.picture->setTag(static_cast<int>(index));
    thumbnail.picture->show();
    decodes_->addThumbnail(thumbnail.picture, static_cast<int>(index));
    return thumbnail;
}

void TMainForm::loadThumbnail(const Thumbnail &thumbnail, const std::string &path)
{
    // A picture that fails to load stays empty and takes no clicks.
    thumbnail.picture->setPicture(loadPicture(path));
    PictureView *picture = thumbnail.picture;
    connect(picture, &PictureView::clicked, this,
            [this, picture] { guarded([this, picture] { ThumbClick(picture); }); });
}

void TMainForm::releaseThumbnail(ThumbnailId id)
{
    const auto found = thumbnails_.find(id);
    if (found == thumbnails_.end())
        return;
    delete found->second.picture;
    delete found->second.frame;
    thumbnails_.erase(found);
}

void TMainForm::ThumbClick(const PictureView *sender)
{
    const std::optional<ThumbnailId> id = selection_.thumbnailForTag(sender->tag());
    if (!id)
        return;
    ThumbnailFrame *frame = thumbnails_.at(*id).frame;
    frame->setColor(frame->color() == ThumbnailFrame::teal() ? frame->buttonFace()
                                                             : ThumbnailFrame::teal());
}

// Comes after the drawing that showed the failed picture. Errors of pictures drawn while a box
// is up wait their turn rather than stack boxes on boxes.
void TMainForm::reportDecodeError(const QString &message)
{
    pendingDecodeErrors_.push_back(message);
    if (reportingDecodeErrors_)
        return;
    reportingDecodeErrors_ = true;
    while (!pendingDecodeErrors_.empty()) {
        const QString next = pendingDecodeErrors_.front();
        pendingDecodeErrors_.pop_front();
        services_.boxes->showError(next.toStdString());
    }
    reportingDecodeErrors_ = false;
}

// ---- Resize

void TMainForm::Button1Click()
{
    // A pattern that cannot name a file is told before a folder is asked for.
    if (const std::string problem = outputPage_->namesProblem(); !problem.empty())
        throw Error(problem);
    const std::string chosen =
        services_.browseForFolder(kDestinationTitle, destinationStartFolder(lastDestination_));
    if (chosen.empty())
        return;
    const std::string folderPath = destinationFolderPath(chosen);
    if (!isDirectory(folderPath))
        return;
    lastDestination_ = chosen;
    saveRemembered();
    run_->start(runRequest(folderPath));
}

// Read once, as the run starts: the inputs cannot change under it, since the size panel takes
// no input until it ends.
RunRequest TMainForm::runRequest(const std::string &folderPath) const
{
    RunRequest request{.sources = selection_.runSources(),
                       .folderPath = folderPath,
                       .target = runTarget(),
                       .subfolders = selection_.runSubfolders()};
    outputPage_->applyTo(request.settings);
    request.settings.jobs = runJobs();
    return request;
}

TargetRule TMainForm::runTarget() const
{
    const std::string width = sizePanel_->newWidth().text();
    const std::string height = sizePanel_->newHeight().text();
    const bool pixels = sizePanel_->pixelMode();
    // Fitting makes the two pixel sizes a box that each photo keeps its own shape within. Sizes
    // the edits would refuse are refused as they always were.
    if (pixels && outputPage_->fitWithin()) {
        const auto w = tryParseInteger(width), h = tryParseInteger(height);
        if (w && h && *w > 0 && *h > 0 && *w <= MaxTargetSize && *h <= MaxTargetSize)
            return TargetRule::fit({*w, *h}, outputPage_->neverEnlarge());
    }
    // The pixel edits hold the size of the single preview (or "0"): in Percent mode each photo
    // of a multiple selection is sized from its own size instead, and so is a single photo
    // that is never to be enlarged.
    if (!pixels && (selection_.MultiMode() || outputPage_->neverEnlarge()))
        return TargetRule::percent(spinEditValue(sizePanel_->widthPercent().text()),
                                   spinEditValue(sizePanel_->heightPercent().text()),
                                   outputPage_->neverEnlarge());
    return targetRuleFromTexts(width, height);
}

NameFields TMainForm::examplePhoto() const
{
    // Before a photo is chosen the example shows a camera's name.
    const std::vector<std::string> &list = selection_.FileList();
    const std::string &first = !selection_.MultiMode() ? selection_.CurrentFile()
                               : list.empty()          ? std::string()
                                                       : list.front();
    NameFields photo =
        first.empty() ? NameFields{.name = "IMG_0001", .extension = "jpg"} : nameFieldsOf(first);
    photo.width = tryParseInteger(sizePanel_->newWidth().text()).value_or(0);
    photo.height = tryParseInteger(sizePanel_->newHeight().text()).value_or(0);
    return photo;
}

namespace {
constexpr const char *kLastPhoto = "files/lastPhoto";
constexpr const char *kLastDestination = "files/lastDestination";
} // namespace

void TMainForm::loadRemembered()
{
    const auto settings = rememberedSettings();
    outputPage_->load(*settings);
    lastDestination_ = settings->value(kLastDestination).toString().toStdString();
    if (const QString photo = settings->value(kLastPhoto).toString(); !photo.isEmpty())
        odFileSelect.proposeFileName(photo.toStdString());
}

void TMainForm::saveRemembered() const
{
    const auto settings = rememberedSettings();
    outputPage_->save(*settings);
    settings->setValue(kLastDestination, QString::fromStdString(lastDestination_));
    settings->setValue(kLastPhoto, QString::fromStdString(odFileSelect.fileName()));
}

// While a run lasts nothing that could change it takes input, and Cancel becomes Stop.
void TMainForm::showRunning(bool running)
{
    for (QWidget *control :
         {static_cast<QWidget *>(btnSingleOpen), static_cast<QWidget *>(btnMultiOpen),
          static_cast<QWidget *>(pcControls), static_cast<QWidget *>(Button1)})
        control->setEnabled(!running);
    Button2->setText(running ? QLatin1String(kStopCaption) : QStringLiteral("Cancel"));
    nameShortcut(*Button2);
    Button2->setEnabled(true);
}

void TMainForm::stopRun()
{
    if (!run_->isRunning())
        return;
    run_->stop();
    Button2->setEnabled(false); // taken: the run ends at the next file or sooner
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!run_->isRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    // Closing stops the run as Stop does; the window goes once the worker has, so no file is
    // left half-written and nothing is touched after the window is gone.
    closeWhenRunEnds_ = true;
    run_->stopSilently();
    Button2->setEnabled(false);
    event->ignore();
}

void TMainForm::runEnded()
{
    if (!closeWhenRunEnds_)
        return;
    closeWhenRunEnds_ = false;
    close();
}

void TMainForm::lblAbtlnkClick()
{
    services_.openLink(QUrl(QStringLiteral("mailto:") + QLatin1String(kContactAddress)));
}

} // namespace quorvant
