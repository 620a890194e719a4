// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main_form_layout.h"
#include "resize/batch.h"
#include "resize/output_names.h"
#include "selection/file_open_dialog.h"
#include "selection/selection_state.h"
#include "window_services.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvant {

class FolderListing;
class OutputPage;
class PictureDecodes;
class PictureView;
class RunController;
class SizePanel;
class ThumbnailFrame;

// The main window "MainForm": every control at its place in the layout, and one handler per
// control event, wired to the selection state, the size panel and the Resize run. Handlers run
// inside one guard: an error ends the handler and goes to the error box, and the window goes on.
// Its controls are its public members of MainFormControls, built from the layout.
class TMainForm : public QWidget, public MainFormControls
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

    static constexpr const char *kTitle = "Quorvant";
    static constexpr const char *kDestinationTitle = "Select Destination Folder";
    static constexpr const char *kStopCaption = "Stop";

    // Centres the window on the desktop (all screens together), never off its top or left.
    void placeOnDesktop();

    // What "Select File ..." and "Select Multiple Files ..." do when their dialog returns
    // these paths, for files that come to the window another way. Ignored during a run.
    void takeSingleFile(const std::string &path);
    void takeMultipleFiles(std::vector<std::string> paths);
    // Files from the command line or a drop: one is taken as a single file, several as a
    // multiple selection; then the error box names what could not be taken, each item given as
    // "<item>: <reason>". Ignored during a run. When a folder is among them, the selection is
    // a multiple one of the pictures under it (takeFolders).

    void takeFiles(const std::vector<std::string> &files,
                   const std::vector<std::string> &notOpened);

    // A multiple selection of `items` where each folder stands for every picture under it, in
    // path order, the files for themselves. The folders are listed in the background: the grid
    // fills as pictures are found, and Resize waits until the listing is complete, then keeps
    // each folder's tree below the destination. Ignored during a run.
    void takeFolders(std::vector<std::string> items, std::vector<std::string> notOpened = {});

    // How many pictures are taken from the background listing in one go: few enough that the
    // window never stops answering for long while it makes their thumbnails.
    static constexpr std::size_t kFoundPerTurn = 32;

    const SelectionState &selection() const { return selection_; }
    bool isRunning() const;
    // Whether folders are being listed for the selection, or what was found is not all in it.
    bool isListing() const;

protected:
    // During a run the window closes only once the run has stopped and its worker has gone.
    void closeEvent(QCloseEvent *event) override;
    // Files dropped anywhere on the window are taken as takeFiles takes them, always as a copy
    // (a source offered a move would delete its files); nothing is taken during a run.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A thumbnail of the grid: its frame, and the picture inside it.
    struct Thumbnail
    {
        ThumbnailFrame *frame = nullptr;
        PictureView *picture = nullptr;
    };
    class ThumbnailWidgets;

    // Handlers.
    void btnSingleOpenClick();
    void btnMultiOpenClick();
    void btnMultiOpenFolderClick();
    void Button1Click();
    void Button2Click();
    void lblAbtlnkClick();
    void ThumbClick(const PictureView *sender);
    void reportDecodeError(const QString &message);

    // The steps of the two selections before and after their dialog.
    void startSingleSelection();
    void showSingleFile(const std::string &path);
    void startMultipleSelection();
    void showMultipleFiles(std::vector<std::string> paths);

    void takeFound();
    void listingFinished(const std::vector<std::string> &unreadable);
    void stopListing();
    void showPhotoCount();

    Thumbnail createThumbnail(std::size_t index, QPoint place);
    void loadThumbnail(const Thumbnail &thumbnail, const std::string &path);
    void releaseThumbnail(ThumbnailId id);

    RunRequest runRequest(const std::string &folderPath) const;
    TargetRule runTarget() const;
    // The first photo of the selection, for the Output page's example of a name.
    NameFields examplePhoto() const;
    // The Output page, the last photo chosen and the last destination, kept for the next start.
    void loadRemembered();
    void saveRemembered() const;
    void showRunning(bool running);
    void stopRun();
    void runEnded();

    void setFocusOrder();
    void wireHandlers();
    void guarded(const std::function<void()> &handler);
    // Takes a drag or a drop as a copy and says so; refuses (ignores) what is not to be taken.
    bool acceptAsCopy(QDropEvent *event) const;

    WindowServices services_;
    FileOpenDialog odFileSelect; // shared by both selections, kept for the window's life
    SelectionState selection_;
    std::unordered_map<ThumbnailId, Thumbnail> thumbnails_;
    SizePanel *sizePanel_ = nullptr;
    OutputPage *outputPage_ = nullptr;
    // Goes before the state it reports into: a run still going is stopped and waited for.
    std::unique_ptr<RunController> run_;
    // The folder last chosen as a destination, where the picker opens next.
    std::string lastDestination_;
    bool closeWhenRunEnds_ = false;
    // Decode errors of pictures drawn for the first time, waiting for the error box in turn.
    std::deque<QString> pendingDecodeErrors_;
    bool reportingDecodeErrors_ = false;
    // Lists dropped or chosen folders off the GUI thread.
    std::unique_ptr<FolderListing> listing_;
    // Items of the drop or command line that named nothing to take, for the listing's end.
    std::vector<std::string> listingNotOpened_;
    // Decodes the preview and the thumbnails off the GUI thread. Last, so that it goes first:
    // its workers end before the views they draw into.
    std::unique_ptr<PictureDecodes> decodes_;
};

} // namespace quorvant
