// quorvant: the desktop window.

#include "application.h"
#include "main_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    quorvant::setUpApplication(app);
    quorvant::TMainForm form(quorvant::WindowServices::desktop());
    form.placeOnDesktop();
    form.show();
    return app.exec();
}
