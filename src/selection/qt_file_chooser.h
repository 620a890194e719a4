// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_open_dialog.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QFileDialog;
class QWidget;

namespace quorvant {

// Where the file dialog opens on a monitor: centred across, a third of the free height down,
// never off the monitor's top or left edge.
QPoint fileDialogPosition(const QRect &monitor, const QSize &dialog);

// The file-open dialog of the desktop: one Qt file dialog, made at its first use and kept (with
// its size, folder and history) for the life of its owner. Qt's own dialog rather than the
// desktop's, because only it can be placed and returns a typed name of a file that is not there.
// A single choice accepts any typed name, as typed (a ".." step after a symbolic link leads
// where the system says); a multiple one accepts only existing files.
class QtFileChooser : public FileChooser
{
public:
    explicit QtFileChooser(QWidget *owner);
    ~QtFileChooser() override;

    std::optional<std::vector<std::string>> choose(const FileOpenRequest &request) override;

    // The dialog set up for a request, not yet shown.
    QFileDialog *prepare(const FileOpenRequest &request);

private:
    QPointer<QWidget> owner_;
    QPointer<QFileDialog> dialog_; // its owner's child, gone with it
    bool sized_ = false;
};

} // namespace quorvant
