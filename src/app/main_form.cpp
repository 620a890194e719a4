// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"

#include "application.h"
#include "arriving_files.h"
#include "base/error.h"
#include "controls.h"
#include "decode_error_queue.h"
#include "folder_intake.h"
#include "gauge.h"
#include "output_page.h"
#include "pictures/picture_decodes.h"
#include "pictures/picture_view.h"
#include "remembered_settings.h"
#include "run_controller.h"
#include "running_state.h"
#include "selection/picture_loader.h"
#include "selection/scroll_box.h"
#include "shell/browse_for_folder.h"
#include "sizing/change_notification.h"
#include "sizing/size_choices.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"
#include "thumbnail_widgets.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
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

} // namespace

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
    // While a run lasts nothing that could change it takes input.
    running_ = std::make_unique<RunningState>(
        *run_, *this, *Button2,
        std::vector<QWidget *>{btnSingleOpen, btnMultiOpen, pcControls, Button1});
    decodeErrors_ = std::make_unique<DecodeErrorQueue>(*services_.boxes);
    thumbnails_ = std::make_unique<ThumbnailWidgets>(
        selection_, *scbThumb, *decodes_,
        [this](const PictureView *picture) { guarded([this, picture] { ThumbClick(picture); }); });
    intake_ = std::make_unique<FolderIntake>(
        selection_, *services_.boxes,
        FolderIntake::Window{
            .window = this,
            .taking = [this] { return !isRunning(); },
            .dropped = [this](const StartRequest &d) { takeFiles(d.files, d.skipped); },
            .resize = Button1,
            .gauge = ggProgress,
            .taken = [this] { showFound(); }});
    // "Select Multiple Files ..." for a whole folder: a key of the button, named in its tooltip,
    // so it works only while the button does.
    auto *folderKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), btnMultiOpen);
    folderKey->setWhatsThis(QStringLiteral("a folder"));
    connect(folderKey, &QShortcut::activated, this,
            [this] { guarded([this] { btnMultiOpenFolderClick(); }); });
    nameShortcut(*btnMultiOpen);
    outputPage_ = new OutputPage(*this, selection_, this);
    remembered_ = std::make_unique<RememberedSettings>(*outputPage_, odFileSelect);
    remembered_->load();
    wireHandlers();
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
        if (!running_->stopPressed())
            guarded([this] { Button2Click(); });
    });
    connect(lblAbtlnk, &LinkLabel::clicked, this,
            [this] { guarded([this] { lblAbtlnkClick(); }); });
    // Comes after the drawing that showed the failed picture.
    connect(decodes_.get(), &PictureDecodes::decodeFailed, this,
            [this](const QString &message) { decodeErrors_->report(message.toStdString()); });
    connect(outputPage_, &OutputPage::changed, this, [this] { remembered_->save(); });
}

void TMainForm::guarded(const std::function<void()> &handler)
{
    runGuarded(*services_.boxes, handler);
}

void TMainForm::placeOnDesktop()
{
    quorvant::placeOnDesktop(*this, QSize(kOuterWidth, kOuterHeight));
}

bool TMainForm::isRunning() const
{
    return run_->isRunning();
}

bool TMainForm::isListing() const
{
    return intake_->isListing();
}

// ---- Choosing pictures

void TMainForm::btnSingleOpenClick()
{
    startSingleSelection();
    odFileSelect.setMultiSelect(false);
    if (!odFileSelect.execute())
        return;
    remembered_->save();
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
    lblOrigWidthDim->setText(QString::number(width));
    lblOrigHeightDim->setText(QString::number(height));
    // Each write runs the pixel edits' rules, which see the new original size already.
    sizePanel_->newWidth().setText(std::to_string(width));
    sizePanel_->newHeight().setText(std::to_string(height));
    // Shortened to the room up to the size panel's right edge: nothing else is on that line.
    showFileName(*lblFile, QString::fromStdString(fileNameOf(path)), QString::fromStdString(path),
                 pnlControl->geometry().right() + 1 - lblFile->x());
}

void TMainForm::Button2Click()
{
    intake_->stop();
    decodes_->dropPending();
    setWindowTitle(QLatin1String(kTitle));
    imgSingle->setPicture({});
    scbThumb->hide();
    thumbnails_->clear();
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
    remembered_->save();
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

void TMainForm::takeFolders(std::vector<std::string> items, std::vector<std::string> notOpened)
{
    if (isRunning())
        return;
    guarded([&] {
        startMultipleSelection();
        decodes_->dropPending();
        thumbnails_->clear();
        thumbnails_->scrollToStart();
        scbThumb->show();
        showPhotoCount();
        intake_->start(std::move(items), std::move(notOpened));
    });
}

void TMainForm::showFound()
{
    thumbnails_->extend();
    showPhotoCount();
    outputPage_->refreshExample();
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
    intake_->stop();
    selection_.multipleSelectionStarts();
    showPhotoCount();
    imgSingle->hide(); // its picture stays, and with it the size the percent rule reads
}

void TMainForm::showMultipleFiles(std::vector<std::string> paths)
{
    selection_.multipleFilesChosen(std::move(paths));
    decodes_->dropPending(); // of the earlier thumbnails and the hidden preview
    // The building releases the earlier set, and the new one starts at the top left.
    thumbnails_->build();
    scbThumb->show();
    showPhotoCount();
    outputPage_->refreshExample();
}

void TMainForm::ThumbClick(const PictureView *sender)
{
    if (const std::optional<ThumbnailId> id = selection_.thumbnailForTag(sender->tag()))
        thumbnails_->toggleHighlight(*id);
}

// ---- Resize

void TMainForm::Button1Click()
{
    // A pattern that cannot name a file is told before a folder is asked for.
    if (const std::string problem = outputPage_->problem(); !problem.empty())
        throw Error(problem);
    const std::string chosen = services_.browseForFolder(
        kDestinationTitle, destinationStartFolder(remembered_->lastDestination()));
    if (chosen.empty())
        return;
    const std::string folderPath = destinationFolderPath(chosen);
    if (!isDirectory(folderPath))
        return;
    remembered_->destinationChosen(chosen);
    run_->start(runRequest(folderPath));
}

// Read once, as the run starts: the inputs cannot change under it, since the size panel takes
// no input until it ends.
RunRequest TMainForm::runRequest(const std::string &folderPath) const
{
    RunChoices choices;
    choices.size = {.pixels = sizePanel_->pixelMode(),
                    .width = sizePanel_->newWidth().text(),
                    .height = sizePanel_->newHeight().text(),
                    .widthPercent = sizePanel_->widthPercent().text(),
                    .heightPercent = sizePanel_->heightPercent().text(),
                    .multiple = selection_.MultiMode()};
    outputPage_->applyTo(choices);
    // The window uses every core for a run.
    choices.settings.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return {.sources = selection_.runSources(),
            .folderPath = folderPath,
            .target = targetRuleOf(choices.size),
            .settings = std::move(choices.settings),
            .subfolders = selection_.runSubfolders()};
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (running_->closeRequested())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void TMainForm::lblAbtlnkClick()
{
    services_.openLink(QUrl(QStringLiteral("mailto:") + QLatin1String(kContactAddress)));
}

} // namespace quorvant
