// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main_form_layout.h"
#include "resize/batch.h"
#include "selection/file_open_dialog.h"
#include "selection/selection_state.h"
#include "window_services.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvant {

class DecodeErrorQueue;
class FolderIntake;
class OutputPage;
class PictureDecodes;
class PictureView;
class RememberedSettings;
class RunController;
class RunningState;
class SizePanel;
class ThumbnailWidgets;

// The main window "MainForm": every control at its place in the layout, and one handler per
// control event, wired to the selection state, the size panel, the Output page and the Resize
// run. Handlers run inside one guard: an error ends the handler and goes to the error box, and
// the window goes on. Its controls are its public members of MainFormControls, built from the
// layout. What hangs off it are classes of their own: the thumbnails' widgets, the intake of
// drops and folders, the remembered settings, the queue of decode errors and the window's state
// while a run lasts.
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

    // Centres the window on the desktop (all screens together), never off its top or left.
    void placeOnDesktop();

    // What "Select File ..." and "Select Multiple Files ..." do when their dialog returns
    // these paths, for files that come to the window another way. Ignored during a run.
    void takeSingleFile(const std::string &path);
    void takeMultipleFiles(std::vector<std::string> paths);
    // Files from the command line or a drop: one is taken as a single file, several as a
    // multiple selection; then the error box names what could not be taken, each item given as
    // "<item>: <reason>". Ignored during a run. When a folder is among them, the selection is
    // a multiple one of the pictures under it (takeFolders). Files dropped anywhere on the
    // window are taken so (FolderIntake).
    void takeFiles(const std::vector<std::string> &files,
                   const std::vector<std::string> &notOpened);

    // A multiple selection of `items` where each folder stands for every picture under it, in
    // path order, the files for themselves. The folders are listed in the background: the grid
    // fills as pictures are found, and Resize waits until the listing is complete, then keeps
    // each folder's tree below the destination. Ignored during a run.
    void takeFolders(std::vector<std::string> items, std::vector<std::string> notOpened = {});

    const SelectionState &selection() const { return selection_; }
    bool isRunning() const;
    // Whether folders are being listed for the selection, or what was found is not all in it.
    bool isListing() const;

protected:
    // During a run the window closes only once the run has stopped and its worker has gone.
    void closeEvent(QCloseEvent *event) override;

private:
    // Handlers.
    void btnSingleOpenClick();
    void btnMultiOpenClick();
    void btnMultiOpenFolderClick();
    void Button1Click();
    void Button2Click();
    void lblAbtlnkClick();
    void ThumbClick(const PictureView *sender);

    // The steps of the two selections before and after their dialog.
    void startSingleSelection();
    void showSingleFile(const std::string &path);
    void startMultipleSelection();
    void showMultipleFiles(std::vector<std::string> paths);
    // Pictures of a folder joined the selection.
    void showFound();
    void showPhotoCount();

    RunRequest runRequest(const std::string &folderPath) const;

    void setFocusOrder();
    void wireHandlers();
    void guarded(const std::function<void()> &handler);

    WindowServices services_;
    FileOpenDialog odFileSelect; // shared by both selections, kept for the window's life
    SelectionState selection_;
    SizePanel *sizePanel_ = nullptr;
    OutputPage *outputPage_ = nullptr;
    std::unique_ptr<RememberedSettings> remembered_;
    // Goes before the state it reports into: a run still going is stopped and waited for.
    std::unique_ptr<RunController> run_;
    std::unique_ptr<RunningState> running_;
    std::unique_ptr<DecodeErrorQueue> decodeErrors_;
    std::unique_ptr<ThumbnailWidgets> thumbnails_;
    // Takes drops, and the pictures of folders listed off the GUI thread.
    std::unique_ptr<FolderIntake> intake_;
    // Decodes the preview and the thumbnails off the GUI thread. Last, so that it goes first:
    // its workers end before the views they draw into.
    std::unique_ptr<PictureDecodes> decodes_;
};

} // namespace quorvant
