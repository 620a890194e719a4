// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse_for_folder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace quorvant {

std::unique_ptr<QFileDialog> makeFolderDialog(QWidget *owner, const FolderRequest &request)
{
    auto dialog = std::make_unique<QFileDialog>(owner, QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode with ShowDirsOnly lets only folders be picked and hides the files.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Network places and other virtual locations have no path to write to.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    // Without an initial folder the dialog opens where it opens by default.
    if (!request.InitialFolder.empty())
        dialog->setDirectory(QString::fromStdString(request.InitialFolder));
    return dialog;
}

std::string chosenFolderPath(bool accepted, const QList<QUrl> &chosen)
{
    // A cancel, an empty answer or a URL that is not a local file all give "".
    if (!accepted || chosen.isEmpty() || !chosen.front().isLocalFile())
        return {};
    // Only the first chosen URL counts.
    return chosen.front().toLocalFile().toStdString();
}

std::string BrowseForFolder(const std::string &title, const std::string &initialFolder)
{
    // With no active window the owner is null and the dialog has no parent window.
    const std::unique_ptr<QFileDialog> dialog =
        makeFolderDialog(QApplication::activeWindow(), {title, initialFolder});
    // exec blocks until the dialog closes.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    return chosenFolderPath(accepted, dialog->selectedUrls());
}

std::string destinationStartFolder(const std::string &lastChosen)
{
    // Tried in this order; the first that passes wins.
    const QString candidates[] = {
        QString::fromStdString(lastChosen),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QDir::homePath(),
    };
    for (const QString &folder : candidates) {
        // An empty candidate is skipped, and the folder must be a directory at the time of the
        // call, not merely a path that was once one.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder.toStdString();
    }
    // "" when none of the three is a folder now.
    return {};
}

} // namespace quorvant
