#include "window_fixture.h"

#include "gui_support.h"
#include "sizing/change_notification.h"

#include "sizing/widgets/radio_group.h"

#include <QApplication>
#include <QDropEvent>
#include <QRadioButton>
#include <QTest>

namespace quorvant::test {
namespace {

class DeskFileDialog : public FileChooser
{
public:
    explicit DeskFileDialog(Desk &desk) : desk_(desk) {}
    std::optional<std::vector<std::string>> choose(const FileOpenRequest &request) override
    {
        desk_.fileRequests.push_back(request);
        desk_.log.push_back(std::string("open: ") +
                            (request.multiSelect ? "multiple|" : "single|") + request.fileName);
        if (desk_.chosen.empty())
            return std::nullopt;
        std::optional<std::vector<std::string>> answer;
        answer.swap(desk_.chosen.front());
        desk_.chosen.pop_front();
        return answer;
    }

private:
    Desk &desk_;
};

} // namespace

void chooseItem(RadioGroup *group, int index)
{
    QRadioButton *item = group->button(index);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
}

std::string writePhoto(const TempDir &folder, const std::string &name, int width, int height)
{
    const std::string path = folder.file(name);
    writeFile(path, encodeJpeg(patternRaster(width, height, 3)));
    return path;
}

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
    log.push_back("message: " + text);
    if (onMessage)
        onMessage(text);
}

void Desk::showError(const std::string &message)
{
    log.push_back("error: " + ErrorBoxText(message));
    if (onError)
        onError();
}

WindowServices Desk::services()
{
    WindowServices services;
    services.boxes = this;
    services.cursor = this;
    services.browseForFolder = [this](const std::string &title, const std::string &initial) {
        log.push_back("browse: " + title);
        browseStarts.push_back(initial);
        return folder;
    };
    services.openLink = [this](const QUrl &link) {
        log.push_back("link: " + link.toString().toStdString());
    };
    services.fileChooser = [this](QWidget *) { return std::make_unique<DeskFileDialog>(*this); };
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

} // namespace quorvant::test
