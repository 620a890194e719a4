// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_file_chooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace quorvant {

QPoint fileDialogPosition(const QRect &monitor, const QSize &dialog)
{
    const int left = monitor.left() + (monitor.width() - dialog.width()) / 2;
    const int top = monitor.top() + (monitor.height() - dialog.height()) / 3;
    return {std::max(left, monitor.left()), std::max(top, monitor.top())};
}

namespace {

bool hasDotDotStep(const QString &path)
{
    return path.split(u'/').contains(QStringLiteral(".."));
}

// The name typed for a single choice when it has a ".." step, made absolute from the dialog's
// folder. Qt's dialog cuts such a name short lexically, and after a symbolic link that names
// another file than the kernel opens. Nothing for any other name (and for "~" names, which only
// Qt expands): Qt's answer stands.
std::optional<std::string> typedWithDotDot(const QFileDialog &dialog)
{
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return std::nullopt;
    const QString typed = edit->text();
    if (!hasDotDotStep(typed) || typed.startsWith(u'~'))
        return std::nullopt;
    if (typed.startsWith(u'/'))
        return typed.toStdString();
    QString folder = dialog.directory().absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return (folder + typed).toStdString();
}

} // namespace

QtFileChooser::QtFileChooser(QWidget *owner) : owner_(owner) {}

QtFileChooser::~QtFileChooser()
{
    // Without an owner the dialog is ours to remove.
    if (dialog_ && !dialog_->parent())
        delete dialog_;
}

QFileDialog *QtFileChooser::prepare(const FileOpenRequest &request)
{
    if (!dialog_) {
        dialog_ = new QFileDialog(owner_);
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog_->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    }
    QStringList filters;
    for (const FileFilter &filter : request.filters) {
        QStringList patterns;
        for (const std::string &pattern : filter.patterns)
            patterns << QString::fromStdString(pattern);
        filters << QString::fromStdString(filter.name) + QStringLiteral(" (") +
                       patterns.join(u' ') + u')';
    }
    dialog_->setNameFilters(filters);
    // A single choice returns what was typed, joined to the folder shown, whether or not such a
    // file exists; Qt's dialog can do that only for one file.
    dialog_->setFileMode(request.folder        ? QFileDialog::Directory
                         : request.multiSelect ? QFileDialog::ExistingFiles
                                               : QFileDialog::AnyFile);
    dialog_->setOption(QFileDialog::ShowDirsOnly, request.folder);
    if (!request.fileName.empty())
        dialog_->selectFile(QString::fromStdString(request.fileName));

    // On the monitor of the active window, or of the owner when none is active.
    const QWidget *reference = QApplication::activeWindow();
    if (!reference)
        reference = owner_;
    const QScreen *screen = reference ? reference->screen() : QGuiApplication::primaryScreen();
    if (!sized_) {
        dialog_->adjustSize();
        sized_ = true;
    }
    if (screen)
        dialog_->move(fileDialogPosition(screen->geometry(), dialog_->size()));
    return dialog_;
}

std::optional<std::vector<std::string>> QtFileChooser::choose(const FileOpenRequest &request)
{
    QFileDialog *dialog = prepare(request);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // A list of name completions that was open when Enter closed the dialog would stay on
    // screen without it.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (completer->popup())
            completer->popup()->hide();
    }
    if (!accepted)
        return std::nullopt;
    if (!request.multiSelect && !request.folder) {
        if (std::optional<std::string> typed = typedWithDotDot(*dialog))
            return std::vector<std::string>{std::move(*typed)};
    }
    std::vector<std::string> paths;
    for (const QString &path : dialog->selectedFiles())
        paths.push_back(path.toStdString());
    return paths;
}

} // namespace quorvant
