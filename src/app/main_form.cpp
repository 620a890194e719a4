#include "main_form.h"

#include "application.h"
#include "controls.h"
#include "gauge.h"
#include "pictures.h"
#include "resize/batch.h"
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
#include <QScrollArea>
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

} // namespace

TMainForm::TMainForm(const WindowServices &services, QWidget *parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvant"));
    setFont(layoutFont(11));
    resize(kClientWidth, kClientHeight);
    createControls();
    setFocusOrder();

    sizePanel_ = new SizePanel(
        {lblOrigWidthDim, lblOrigHeightDim, rgSizeOption, pnlNewDimPer, seNewWidthPer,
         btnAspectMain, seNewHeightPer, pnlNewDimPix, edtNewWidth, btnAspectPix, edtNewHeight},
        *services_.boxes,
        [this] {
            const QPixmap picture = imgSingle->pixmap();
            return picture.isNull() ? QSize(0, 0) : picture.size();
        },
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
    imgSingle = place(new QLabel(pnlImg), "imgSingle", 0, 0, 473, 441);
    imgSingle->setAlignment(Qt::AlignCenter);
    imgSingle->setAccessibleName(QStringLiteral("Preview"));
    scbThumb = place(new QScrollArea(pnlImg), "scbThumb", 2, 2, 469, 437);
    scbThumb->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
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

// Selection: choosing one file, with its preview. Comes with the selection feature.
void TMainForm::btnSingleOpenClick() {}

// Selection: choosing several files, shown as thumbnails. Comes with the selection feature.
void TMainForm::btnMultiOpenClick() {}

// Selection: clearing the selection and the size inputs. Comes with the selection feature.
void TMainForm::Button2Click() {}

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
        throw;
    }
}

void TMainForm::lblAbtlnkClick()
{
    services_.openLink(QUrl(QStringLiteral("mailto:") + QLatin1String(kContactAddress)));
}

} // namespace quorvant
