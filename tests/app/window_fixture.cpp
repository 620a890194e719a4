// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include "app/controls.h"
#include "gui_support.h"
#include "sizing/change_notification.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"
#include "window_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace quorvant::test {

// QTest clicks the centre of a widget by default, which on a wide item falls on its text; this
// point is 8 pixels in from the left edge at half the button's height instead.
void chooseItem(RadioGroup *group, int index)
{
    QRadioButton *item = group->button(index);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
}

// Both events go synchronously to the window itself at its centre, with no drag source behind
// them. The drop is sent even when the enter was refused. The action read back is whatever the
// window left in the drop event, or IgnoreAction when it refused the drop, so a refusal never
// reports the proposed action.
DropAnswer dragAndDrop(QWidget *window, const QMimeData &data, Qt::DropActions offered,
                       Qt::DropAction proposed)
{
    const QPoint middle = window->rect().center();
    DropAnswer answer;
    QDragEnterEvent enter(middle, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    QApplication::sendEvent(window, &enter);
    answer.entered = enter.isAccepted();
    QDropEvent drop(middle, offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    QApplication::sendEvent(window, &drop);
    answer.dropped = drop.isAccepted();
    answer.action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return answer;
}

void Desk::showMessage(const std::string &text)
{
    // The line is logged before the callback runs, so anything the callback does is logged after
    // the message, as it would happen while the box is up.
    log.push_back("message: " + text);
    if (onMessage)
        onMessage(text);
}

void Desk::showError(const std::string &message)
{
    // The log holds the text as errorBoxText renders it, not the raw message.
    log.push_back("error: " + errorBoxText(message));
    if (onError)
        onError();
}

// Every callback captures this, so the Desk must outlive the window built from them. WindowFixture
// declares desk before form, so the form is destroyed first.
WindowServices Desk::services()
{
    WindowServices services;
    services.boxes = this;
    services.cursor = this;
    services.browseForFolder = [this](const std::string &title, const std::string &initial) {
        log.push_back("browse: " + title);
        browseStarts.push_back(initial);
        // The answer is read at call time, so setting folder just before a click changes it.
        return folder;
    };
    services.openLink = [this](const QUrl &link) {
        log.push_back("link: " + link.toString().toStdString());
    };
    services.fileChooser = [this](QWidget *) {
        // Each request appends to fileRequests and the log before taking an answer from the front
        // of chosen.
        return std::make_unique<AnsweredFileChooser>([this](const FileOpenRequest &request) {
            fileRequests.push_back(request);
            log.push_back(std::string("open: ") +
                          (request.folder        ? "folder|"
                           : request.multiSelect ? "multiple|"
                                                 : "single|") +
                          request.fileName);
            // With no answer left the user cancels.
            std::optional<std::vector<std::string>> answer;
            if (!chosen.empty()) {
                // Moves the queued answer out before dropping its slot; an empty queue leaves the
                // answer empty, which the chooser reads as a cancel.
                answer.swap(chosen.front());
                chosen.pop_front();
            }
            return answer;
        });
    };
    return services;
}

WindowFixture::WindowFixture() : form(std::make_unique<TMainForm>(desk.services()))
{
    showAndWait(form.get());
}

WindowFixture::~WindowFixture() = default;

bool WindowFixture::waitForRunEnd()
{
    // The run ends in one queued call, box included: once it is over the box has been shown.
    return QTest::qWaitFor([this] { return !form->isRunning(); }, 30000);
}

void WindowFixture::selectFile(const std::string &path)
{
    // The answer must be queued before the click opens the dialog. An answer no dialog takes stays
    // queued for the next request.
    desk.chosen.push_back(std::vector<std::string>{path});
    QTest::mouseClick(form->btnSingleOpen, Qt::LeftButton);
}

void WindowFixture::selectFiles(std::optional<std::vector<std::string>> paths)
{
    desk.chosen.push_back(std::move(paths));
    QTest::mouseClick(form->btnMultiOpen, Qt::LeftButton);
}

void WindowFixture::cancel()
{
    QTest::mouseClick(form->Button2, Qt::LeftButton);
}

void WindowFixture::freshWindow()
{
    // The new window is built before the old one is released, so both exist briefly. Only the log
    // and fileRequests are cleared, after showing; chosen and browseStarts carry over.
    form = std::make_unique<TMainForm>(desk.services());
    showAndWait(form.get());
    desk.log.clear();
    desk.fileRequests.clear();
}

std::string WindowFixture::sizes() const
{
    const auto t = [](const QString &s) { return s.toStdString(); };
    // Three width-and-height pairs separated by " | ": original, percentages, pixel edits.
    return t(form->lblOrigWidthDim->text()) + " " + t(form->lblOrigHeightDim->text()) + " | " +
           t(form->seNewWidthPer->text()) + " " + t(form->seNewHeightPer->text()) + " | " +
           t(form->edtNewWidth->text()) + " " + t(form->edtNewHeight->text());
}

} // namespace quorvant::test
