// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-screenshot FILE.png [--select PATH | --select-multiple PATH... | --output-page]:
// renders the main window without a display, as it opens, after a selection answered with the
// given paths, or with its Output page shown, so the layout and the pictures can be looked at
// anywhere (make screenshot). Boxes the window would show are printed instead. The window
// starts from the default settings, whatever the user's are.

#include "application.h"
#include "main_form.h"
#include "pictures/picture_view.h"
#include "sizing/size_inputs.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PrintedBoxes : public quorvant::Reporter
{
public:
    void showMessage(const std::string &text) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    void showError(const std::string &message) override
    {
        std::fprintf(stderr, "error: %s\n", message.c_str());
    }
};

// Answers the file dialog with the paths from the command line.
class GivenFiles : public quorvant::FileChooser
{
public:
    explicit GivenFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::optional<std::vector<std::string>> choose(const quorvant::FileOpenRequest &) override
    {
        return paths_;
    }

private:
    std::vector<std::string> paths_;
};

int usage()
{
    std::fprintf(stderr, "usage: quorvant-screenshot FILE.png "
                         "[--select PATH | --select-multiple PATH... | --output-page]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return usage();
    const char *mode = argc > 2 ? argv[2] : "";
    const std::vector<std::string> paths(argv + std::min(argc, 3), argv + argc);
    const bool single = std::strcmp(mode, "--select") == 0 && paths.size() == 1;
    const bool multiple = std::strcmp(mode, "--select-multiple") == 0 && !paths.empty();
    const bool outputPage = std::strcmp(mode, "--output-page") == 0 && paths.empty();
    if (argc > 2 && !single && !multiple && !outputPage)
        return usage();
    const QTemporaryDir noSettings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, noSettings.path());

    quorvant::setUpApplication(app);
    PrintedBoxes boxes;
    quorvant::WindowServices services = quorvant::WindowServices::desktop();
    services.boxes = &boxes;
    services.fileChooser = [&paths](QWidget *) { return std::make_unique<GivenFiles>(paths); };
    quorvant::TMainForm form(services);
    form.show();
    QApplication::processEvents();
    if (single)
        form.btnSingleOpen->click();
    else if (multiple)
        form.btnMultiOpen->click();
    else if (outputPage)
        form.pcControls->setCurrentWidget(form.tsOutput);
    // The first drawing asks for the pictures, which come from the decoding threads; what
    // their decodes find is reported after them.
    quorvant::settlePictures(&form, std::chrono::seconds(30));
    const QImage shot = form.grab().toImage();
    QApplication::processEvents();
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "quorvant-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
