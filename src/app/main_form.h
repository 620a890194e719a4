#pragma once

#include "selection/file_open_dialog.h"
#include "window_services.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace quorvant {

class AutoSizeLabel;
class BevelPanel;
class Gauge;
class LinkLabel;
class ModePanel;
class PictureDecodes;
class PictureView;
class RadioGroup;
class ScrollBox;
class SizePanel;
class SpinEdit;
class ThumbnailFrame;

// The main window "MainForm": every control at its fixed place, the selection state, and one
// handler per control event. Handlers run inside one guard: an error ends the handler and goes
// to the error box, and the window goes on.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(const WindowServices &services, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The client area the layout was made for, in pixels at 96 dpi.
    static constexpr int kClientWidth = 784;
    static constexpr int kClientHeight = 490;
    // The outer size the layout was made for (client area and a classic frame), used to centre
    // the window before the desktop has told us its real frame.
    static constexpr int kOuterWidth = 792;
    static constexpr int kOuterHeight = 524;

    static constexpr const char *kAuthor = "Quorvant team";
    static constexpr const char *kContactAddress = "quorvant@example.org";
    static constexpr const char *kDestinationTitle = "Select Destination Folder";
    static constexpr const char *kResizedMessage = "Image(s) Resized!";

    // Centres the window on the desktop (all screens together), never off its top or left.
    void placeOnDesktop();

    // The controls, owned through Qt's parent tree, in the order of the layout.
    QPushButton *btnSingleOpen;
    QPushButton *btnMultiOpen;
    AutoSizeLabel *lblFile;
    BevelPanel *pnlImg;
    PictureView *imgSingle; // the preview, holding the single selection's picture
    ScrollBox *scbThumb;
    QWidget *pnlControl;
    QTabWidget *pcControls;
    QWidget *tsSize;
    QWidget *pnlOrigDim;
    AutoSizeLabel *lblorigdim;
    AutoSizeLabel *lblOrigWidth;
    AutoSizeLabel *lblOrigWidthDim;
    AutoSizeLabel *lblOrigX;
    AutoSizeLabel *lblOrigHeight;
    AutoSizeLabel *lblOrigHeightDim;
    QWidget *Panel1;
    RadioGroup *rgSizeOption;
    ModePanel *pnlNewDimPer;
    AutoSizeLabel *lblNewDimPer;
    AutoSizeLabel *lblWidthPer;
    SpinEdit *seNewWidthPer;
    QToolButton *btnAspectMain;
    AutoSizeLabel *lblHeightPer;
    SpinEdit *seNewHeightPer;
    ModePanel *pnlNewDimPix;
    AutoSizeLabel *lblNewDimPix;
    AutoSizeLabel *lblNewWidth;
    QLineEdit *edtNewWidth;
    QToolButton *btnAspectPix;
    AutoSizeLabel *lblNewHeight;
    QLineEdit *edtNewHeight;
    QPushButton *Button1;
    QPushButton *Button2;
    Gauge *ggProgress;
    AutoSizeLabel *lblAbt1;
    LinkLabel *lblAbtlnk;
    FileOpenDialog odFileSelect; // shared by both selections, kept for the window's life

    // The selection state. The selection handlers write it; Resize reads it (and sets
    // CurrentFile to each file it works on).
    std::string CurrentFile;
    std::int32_t ThumbCount = 0;
    bool MultiMode = false;
    std::vector<std::string> FileList;
    // Slot i belongs to entry i of the last multiple selection; null where no thumbnail was
    // built for it. The thumbnails live in scbThumb.
    std::vector<PictureView *> ThumbImages;
    std::vector<ThumbnailFrame *> ThumbPanels;

    SizePanel &sizePanel() { return *sizePanel_; }

    // Handlers. The window's signals run them through the guard.
    void FormCreate();
    void btnSingleOpenClick();
    void btnMultiOpenClick();
    void Button1Click();
    void Button2Click();
    void lblAbtlnkClick();

private:
    void BuildThumbnails(const std::vector<std::string> &list);
    void ThumbClick(QObject *sender);
    void reportDecodeError(const QString &message);

    void createControls();
    void setFocusOrder();
    void wireHandlers();
    void guarded(const std::function<void()> &handler);
    void resizeFiles(const std::vector<std::string> &files, const std::string &folderPath,
                     bool showProgress);

    WindowServices services_;
    SizePanel *sizePanel_ = nullptr;
    // Decode errors of pictures drawn for the first time, waiting for the error box in turn.
    std::deque<QString> pendingDecodeErrors_;
    bool reportingDecodeErrors_ = false;
    // Decodes the preview and the thumbnails off the GUI thread. Last, so that it goes first:
    // its workers end before the views they draw into.
    std::unique_ptr<PictureDecodes> decodes_;
};

} // namespace quorvant
