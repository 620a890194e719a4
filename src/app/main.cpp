// quorvant: the desktop window.

#include "application.h"
#include "main_form.h"

#include "resize/memory_policy.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    quorvant::keepFreedMemoryForReuse();
    quorvant::shareFreedMemoryBetweenThreads(); // the pictures are decoded on several threads
    QApplication app(argc, argv);
    quorvant::setUpApplication(app);
    quorvant::TMainForm form(quorvant::WindowServices::desktop());
    form.placeOnDesktop();
    form.show();
    return app.exec();
}
