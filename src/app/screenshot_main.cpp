// quorvant-screenshot FILE.png: renders the main window as it opens, without a display, so the
// layout can be looked at anywhere (make screenshot).

#include "application.h"
#include "main_form.h"

#include <QApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvant-screenshot FILE.png\n");
        return 2;
    }
    quorvant::setUpApplication(app);
    quorvant::TMainForm form(quorvant::WindowServices::desktop());
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "quorvant-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
