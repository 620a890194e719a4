// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_services.h"

#include "boxes.h"
#include "selection/qt_file_chooser.h"
#include "shell/browse_for_folder.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace quorvant {
namespace {

class QtScreenCursor : public ScreenCursor
{
public:
    void showBusy() override
    {
        // The arrow with a busy sign rather than the hourglass: the window answers during a
        // run, and Stop is there to be clicked.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        ++depth_;
    }
    void showDefault() override
    {
        // Back to the default however many busy cursors were asked for.
        for (; depth_ > 0; --depth_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    int depth_ = 0;
};

} // namespace

WindowServices WindowServices::desktop()
{
    static DialogBoxes boxes;
    static QtScreenCursor cursor;
    WindowServices services;
    services.boxes = &boxes;
    services.browseForFolder = [](const std::string &title, const std::string &initialFolder) {
        return BrowseForFolder(title, initialFolder);
    };
    // The result is not looked at: without a mail program nothing visible happens.
    services.openLink = [](const QUrl &link) { QDesktopServices::openUrl(link); };
    services.cursor = &cursor;
    services.fileChooser = [](QWidget *owner) { return std::make_unique<QtFileChooser>(owner); };
    return services;
}

} // namespace quorvant
