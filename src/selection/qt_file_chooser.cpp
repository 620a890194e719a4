#include "qt_file_chooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QScreen>

#include <algorithm>

namespace quorvant {

QPoint fileDialogPosition(const QRect &monitor, const QSize &dialog)
{
    const int left = monitor.left() + (monitor.width() - dialog.width()) / 2;
    const int top = monitor.top() + (monitor.height() - dialog.height()) / 3;
    return {std::max(left, monitor.left()), std::max(top, monitor.top())};
}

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
    QStringList patterns;
    for (const std::string &pattern : request.patterns)
        patterns << QString::fromStdString(pattern);
    dialog_->setNameFilter(QString::fromStdString(request.filterName) + QStringLiteral(" (") +
                           patterns.join(u' ') + u')');
    // A single choice returns what was typed, joined to the folder shown, whether or not such a
    // file exists; Qt's dialog can do that only for one file.
    dialog_->setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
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
    std::vector<std::string> paths;
    for (const QString &path : dialog->selectedFiles())
        paths.push_back(path.toStdString());
    return paths;
}

} // namespace quorvant
