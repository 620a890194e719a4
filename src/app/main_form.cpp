#include "main_form.h"

#include "application.h"
#include "controls.h"
#include "gauge.h"
#include "pictures.h"
#include "resize/batch.h"
#include "resize/memory_policy.h"
#include "selection/picture_decodes.h"
#include "selection/picture_loader.h"
#include "selection/picture_view.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "selection/thumbnail_grid.h"
#include "sizing/change_notification.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <thread>

namespace quorvant {
namespace {

template <typename W> W *place(W *widget, const char *name, int x, int y, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

AutoSizeLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y,
                     const QFont &font)
{
    auto *l = new AutoSizeLabel({}, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->move(x, y);
    l->setText(text);
    return l;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text, QRect bounds)
{
    auto *b = place(new QPushButton(text, parent), name, bounds.x(), bounds.y(), bounds.width(),
                    bounds.height());
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(layoutFont(13));
    return b;
}

QToolButton *lockToggle(QWidget *parent, const char *name, QPoint at)
{
    auto *b = place(new QToolButton(parent), name, at.x(), at.y(), 20, 20);
    b->setCheckable(true);
    b->setChecked(true);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    const QPixmap chain = chainLinkPicture();
    QIcon icon;
    icon.addPixmap(chain, QIcon::Normal);
    icon.addPixmap(chain, QIcon::Disabled); // its row may be off; the picture stays as it is
    b->setIcon(icon);
    b->setIconSize(QSize(12, 17));
    b->setAccessibleName(QStringLiteral("Lock aspect ratio"));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

SpinEdit *spinEdit(QWidget *parent, const char *name, int x, int y, const char *accessibleName)
{
    auto *s = place(new SpinEdit(parent), name, x, y, 53, 26);
    s->setFont(layoutFont(13));
    s->setRange(0, 1000);
    s->setMaxTypedLength(3);
    s->setText(QStringLiteral("100"));
    s->setAccessibleName(QLatin1String(accessibleName));
    return s;
}

QLineEdit *pixelEdit(QWidget *parent, const char *name, int x, int y, const char *accessibleName)
{
    auto *e = place(new QLineEdit(QStringLiteral("0"), parent), name, x, y, 49, 24);
    e->setFont(layoutFont(13));
    e->setMaxLength(INT_MAX); // any text of any length
    e->setAccessibleName(QLatin1String(accessibleName));
    return e;
}

QWidget *plainPanel(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    return place(new QWidget(parent), name, x, y, w, h);
}

// Tells the window of each file of a run: the current file, and the gauge after each one.
class RunProgress : public BatchObserver
{
public:
    RunProgress(TMainForm &form, bool showProgress) : form_(form), showProgress_(showProgress) {}
    void fileStarting(std::size_t, const std::string &source) override
    {
        form_.CurrentFile = source;
    }
    void fileFinished(std::size_t index) override
    {
        if (showProgress_)
            form_.ggProgress->setProgress(int(std::min<std::size_t>(index + 1, INT_MAX)));
    }

private:
    TMainForm &form_;
    bool showProgress_;
};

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

} // namespace

TMainForm::TMainForm(const WindowServices &services, QWidget *parent)
    : QWidget(parent), odFileSelect(services.fileChooser ? services.fileChooser(this) : nullptr),
      services_(services)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvant"));
    setFont(layoutFont(11));
    resize(kClientWidth, kClientHeight);
    createControls();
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
    wireHandlers();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls()
{
    const QFont f13 = layoutFont(13);

    btnSingleOpen = pushButton(this, "btnSingleOpen", QStringLiteral("Select File ..."),
                               {16, 8, 95, 27});
    btnMultiOpen = pushButton(this, "btnMultiOpen", QStringLiteral("Select Multiple Files ..."),
                              {128, 8, 153, 27});
    lblFile = label(this, "lblFile", {}, 294, 13, f13);

    pnlImg = place(new BevelPanel(QStringLiteral("ddddd"), this), "pnlImg", 10, 40, 473, 441);
    imgSingle = place(new PictureView(pnlImg), "imgSingle", 0, 0, 473, 441);
    imgSingle->setAccessibleName(QStringLiteral("Preview"));
    scbThumb = place(new ScrollBox(pnlImg), "scbThumb", 2, 2, 469, 437);
    scbThumb->setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2-pixel sunken border
    scbThumb->setFocusPolicy(Qt::NoFocus);
    scbThumb->setAccessibleName(QStringLiteral("Thumbnails"));

    pnlControl = plainPanel(this, "pnlControl", 496, 48, 280, 369);
    pcControls = place(new QTabWidget(pnlControl), "pcControls", 0, 0, 280, 297);
    pcControls->setFont(f13);
    tsSize = new QWidget;
    tsSize->setObjectName(QStringLiteral("tsSize"));
    pcControls->addTab(tsSize, QStringLiteral("Size"));

    pnlOrigDim = plainPanel(tsSize, "pnlOrigDim", 0, 0, 272, 71);
    lblorigdim = label(pnlOrigDim, "lblorigdim", QStringLiteral("   Original \nDimension :"), 17,
                       23, f13);
    lblOrigWidth = label(pnlOrigDim, "lblOrigWidth", QStringLiteral("Width"), 115, 15, f13);
    lblOrigWidthDim = label(pnlOrigDim, "lblOrigWidthDim", QStringLiteral("0"), 115, 33,
                            layoutFont(11, true));
    lblOrigX = label(pnlOrigDim, "lblOrigX", QStringLiteral("X"), 173, 31, layoutFont(13, true));
    lblOrigHeight = label(pnlOrigDim, "lblOrigHeight", QStringLiteral("Height"), 216, 15, f13);
    lblOrigHeightDim = label(pnlOrigDim, "lblOrigHeightDim", QStringLiteral("0"), 215, 33,
                             layoutFont(11, true));

    Panel1 = plainPanel(tsSize, "Panel1", 0, 71, 272, 41);
    rgSizeOption = place(new RadioGroup({QStringLiteral("Percent"), QStringLiteral("Pixel")}, 2,
                                        Panel1),
                         "rgSizeOption", 0, 0, 272, 41);
    rgSizeOption->setFont(f13);
    rgSizeOption->setItemIndex(0);

    pnlNewDimPer = place(new ModePanel(tsSize), "pnlNewDimPer", 0, 112, 272, 71);
    lblNewDimPer = label(pnlNewDimPer, "lblNewDimPer", QStringLiteral("    New\nDimension :"), 15,
                         24, f13);
    lblWidthPer = label(pnlNewDimPer, "lblWidthPer", QStringLiteral("%"), 121, 13, f13);
    seNewWidthPer = spinEdit(pnlNewDimPer, "seNewWidthPer", 108, 31, "Width percentage");
    btnAspectMain = lockToggle(pnlNewDimPer, "btnAspectMain", {177, 34});
    lblHeightPer = label(pnlNewDimPer, "lblHeightPer", QStringLiteral("%"), 228, 13, f13);
    seNewHeightPer = spinEdit(pnlNewDimPer, "seNewHeightPer", 213, 31, "Height percentage");
    seNewHeightPer->setEnabled(false);

    pnlNewDimPix = place(new ModePanel(tsSize), "pnlNewDimPix", 0, 183, 272, 71);
    pnlNewDimPix->setEnabled(false);
    lblNewDimPix = label(pnlNewDimPix, "lblNewDimPix", QStringLiteral("    Final\nDimension :"),
                         17, 19, f13);
    lblNewWidth = label(pnlNewDimPix, "lblNewWidth", QStringLiteral("Width"), 115, 19, f13);
    edtNewWidth = pixelEdit(pnlNewDimPix, "edtNewWidth", 109, 35, "New width");
    btnAspectPix = lockToggle(pnlNewDimPix, "btnAspectPix", {177, 37});
    lblNewHeight = label(pnlNewDimPix, "lblNewHeight", QStringLiteral("Height"), 216, 19, f13);
    edtNewHeight = pixelEdit(pnlNewDimPix, "edtNewHeight", 211, 35, "New height");
    edtNewHeight->setEnabled(false);

    Button1 = pushButton(pnlControl, "Button1", QStringLiteral("Resize"), {11, 304, 113, 57});
    Button1->setIcon(resizePicture());
    Button1->setIconSize(QSize(25, 25));
    Button2 = pushButton(pnlControl, "Button2", QStringLiteral("Cancel"), {163, 307, 105, 57});
    Button2->setIcon(cancelPicture());
    Button2->setIconSize(QSize(24, 24));

    ggProgress = place(new Gauge(this), "ggProgress", 504, 440, 257, 22);
    ggProgress->setAccessibleName(QStringLiteral("Progress"));

    lblAbt1 = label(this, "lblAbt1", QStringLiteral("Developed by: "), 528, 464, f13);
    lblAbtlnk = new LinkLabel({}, this);
    lblAbtlnk->setObjectName(QStringLiteral("lblAbtlnk"));
    QFont link = f13;
    link.setUnderline(true);
    lblAbtlnk->setFont(link);
    QPalette blue = lblAbtlnk->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblAbtlnk->setPalette(blue);
    lblAbtlnk->setCursor(Qt::PointingHandCursor);
    lblAbtlnk->setToolTip(QLatin1String(kContactAddress));
    lblAbtlnk->setAccessibleDescription(QStringLiteral("Write to ") +
                                        QLatin1String(kContactAddress));
    lblAbtlnk->move(624, 464);
    lblAbtlnk->setText(QLatin1String(kAuthor));
}

// Tab goes from the page's tab to the percentages and the pixel edits, and last to the
// Percent/Pixel choice, although that stands above them.
void TMainForm::setFocusOrder()
{
    QWidget *tab = pcControls->findChild<QTabBar *>();
    const QWidget *chain[] = {tab,          seNewWidthPer, seNewHeightPer,
                              edtNewWidth,  edtNewHeight,  rgSizeOption->button(0),
                              rgSizeOption->button(1)};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(chain[i]), const_cast<QWidget *>(chain[i + 1]));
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
    on(Button2, &TMainForm::Button2Click);
    connect(lblAbtlnk, &LinkLabel::clicked, this,
            [this] { guarded([this] { lblAbtlnkClick(); }); });
    connect(decodes_.get(), &PictureDecodes::decodeFailed, this, &TMainForm::reportDecodeError);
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
    move(CentredOnDesktop(screen->virtualGeometry(), outer));
}

void TMainForm::FormCreate()
{
    ThumbCount = 0;
}

void TMainForm::btnSingleOpenClick()
{
    Button2Click();
    MultiMode = false;
    scbThumb->hide();
    imgSingle->show();
    odFileSelect.setMultiSelect(false);
    if (!odFileSelect.execute())
        return;
    CurrentFile = odFileSelect.fileName();
    imgSingle->setPicture(loadPicture(CurrentFile));
    const int width = imgSingle->picture().width();
    const int height = imgSingle->picture().height();
    lblOrigWidthDim->setText(decimal(width));
    lblOrigHeightDim->setText(decimal(height));
    // Each write runs the pixel edits' rules, which see the new original size already.
    sizePanel_->newWidth().setText(std::to_string(width));
    sizePanel_->newHeight().setText(std::to_string(height));
    lblFile->setText(QString::fromStdString(FileNameOf(CurrentFile)));
}

void TMainForm::Button2Click()
{
    decodes_->dropPending();
    imgSingle->setPicture({});
    scbThumb->hide();
    for (std::size_t i = 0; i < ThumbPanels.size(); ++i) {
        delete ThumbImages[i];
        delete ThumbPanels[i];
    }
    ThumbImages.clear();
    ThumbPanels.clear();
    ThumbCount = 0;
    lblOrigWidthDim->setText(QStringLiteral("0"));
    lblOrigHeightDim->setText(QStringLiteral("0"));
    // With the picture and the original size gone, the rules can only write "0" now.
    sizePanel_->widthPercent().setText("100");
    sizePanel_->heightPercent().setText("100");
    sizePanel_->newWidth().setText("0");
    sizePanel_->newHeight().setText("0");
    lblFile->setText({});
}

void TMainForm::btnMultiOpenClick()
{
    MultiMode = true;
    imgSingle->hide(); // its picture stays, and with it the size the percent rule reads
    odFileSelect.setMultiSelect(true);
    FileList.clear();
    if (!odFileSelect.execute())
        return;
    FileList = odFileSelect.files();
    decodes_->dropPending(); // of the earlier thumbnails and the hidden preview
    BuildThumbnails(FileList);
    scbThumb->show();
}

// Earlier thumbnails are not removed: the new ones lie over them from the top left, and slots
// below the old count keep what they held where an entry gets no thumbnail.
void TMainForm::BuildThumbnails(const std::vector<std::string> &list)
{
    if (list.empty())
        return;
    const std::size_t count = std::min<std::size_t>(list.size(), INT32_MAX);
    ThumbImages.resize(count, nullptr);
    ThumbPanels.resize(count, nullptr);
    ThumbCount = static_cast<std::int32_t>(count);
    ThumbnailGrid grid;
    const QSize frameSize(ThumbnailGrid::kFrameSize, ThumbnailGrid::kFrameSize);
    const int bevel = ThumbnailFrame::kBevel;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isExistingFile(list[i]))
            continue;
        const int index = static_cast<int>(i);
        const ThumbnailGrid::Place at = grid.place(index);
        auto *frame = new ThumbnailFrame(scbThumb->content());
        frame->setGeometry(QRect(scbThumb->contentPoint({at.left, at.top}), frameSize));
        frame->show();
        ThumbPanels[i] = frame;
        auto *picture = new PictureView(frame);
        picture->setGeometry(frame->rect().adjusted(bevel, bevel, -bevel, -bevel));
        picture->setAccessibleName(QString::fromStdString(FileNameOf(list[i])));
        picture->show();
        decodes_->addThumbnail(picture, index);
        ThumbImages[i] = picture;
        // A picture that fails to load stays empty and takes no clicks.
        picture->setPicture(loadPicture(list[i]));
        connect(picture, &PictureView::clicked, this,
                [this, picture] { guarded([this, picture] { ThumbClick(picture); }); });
        picture->setTag(index);
    }
}

void TMainForm::ThumbClick(QObject *sender)
{
    const auto *picture = qobject_cast<PictureView *>(sender);
    if (!picture)
        return;
    // A thumbnail of an earlier selection may carry a tag that the current set has no slot
    // for, or whose slot is empty: nothing to toggle then.
    const int index = picture->tag();
    if (index < 0 || index >= ThumbCount || std::size_t(index) >= ThumbPanels.size())
        return;
    ThumbnailFrame *frame = ThumbPanels[std::size_t(index)];
    if (!frame)
        return;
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

void TMainForm::Button1Click()
{
    const std::string chosen = services_.browseForFolder(kDestinationTitle, {});
    if (chosen.empty())
        return;
    const std::string folderPath = DestinationFolderPath(chosen);
    if (!isDirectory(folderPath))
        return;
    {
        const HourglassCursor hourglass(*services_.cursor);
        if (MultiMode) {
            ggProgress->setMaxValue(int(std::min<std::size_t>(FileList.size(), INT_MAX)));
            resizeFiles(FileList, folderPath, true);
        } else {
            resizeFiles({CurrentFile}, folderPath, false);
        }
    }
    services_.boxes->showMessage(kResizedMessage);
    ggProgress->setProgress(0);
}

void TMainForm::resizeFiles(const std::vector<std::string> &files, const std::string &folderPath,
                            bool showProgress)
{
    // No event is handled during the run, so the pixel edits cannot change under it.
    const TargetTexts target{edtNewWidth->text().toStdString(),
                             edtNewHeight->text().toStdString()};
    RunProgress progress(*this, showProgress);
    const int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    try {
        RunBatch(files, folderPath, [target](const JpegHeader &) { return target; }, jobs,
                 &progress);
    } catch (const BatchFailure &failure) {
        CurrentFile = failure.source;
        releaseFreedMemory();
        throw;
    }
    // The run kept its large buffers for the next photo; the window does not need them now.
    releaseFreedMemory();
}

void TMainForm::lblAbtlnkClick()
{
    services_.openLink(QUrl(QStringLiteral("mailto:") + QLatin1String(kContactAddress)));
}

} // namespace quorvant
