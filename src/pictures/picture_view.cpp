// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_view.h"

#include "picture_decodes.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

namespace quorvant {

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    // No background of its own: where the picture leaves the box uncovered, the parent's
    // caption or colour shows.
    setFocusPolicy(Qt::NoFocus);
}

PictureView::~PictureView()
{
    if (decodes_)
        decodes_->viewGone(this);
}

void PictureView::setPicture(Picture picture)
{
    picture_ = std::move(picture);
    if (decodes_)
        decodes_->pictureChanged(this);
    update();
}

bool PictureView::waitsForPixels() const
{
    if (!isShownInWindow())
        return false; // a hidden view's decode waits until it is shown
    if (decodes_ && decodes_->isPending(this))
        return true;
    // One in sight asks at its next drawing.
    return !visibleRegion().isEmpty() && picture_.needsDecode(width(), height());
}

bool PictureView::isShownInWindow() const
{
    return isVisibleTo(window());
}

void PictureView::accept(BoxDecode decode)
{
    picture_.accept(std::move(decode));
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    const BoxPixels &pixels = picture_.currentPixels(width(), height());
    if (decodes_)
        decodes_->drawn(this); // asks for the pixels when they are not there yet
    if (pixels.isEmpty())
        return;
    const QImage image(pixels.rgb.data(), pixels.rect.width, pixels.rect.height,
                       pixels.bytesPerLine(), QImage::Format_RGB888);
    QPainter painter(this);
    painter.drawImage(QPoint(pixels.rect.left, pixels.rect.top), image);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

bool picturesSettled(const QWidget *root)
{
    const QList<PictureView *> views = root->findChildren<PictureView *>();
    return std::none_of(views.begin(), views.end(),
                        [](const PictureView *view) { return view->waitsForPixels(); });
}

bool settlePictures(QWidget *window, std::chrono::milliseconds timeout)
{
    window->repaint();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QTimer wake; // the wait below looks again now and then, events or not
    wake.start(1);
    while (!picturesSettled(window)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Run from inside a posted call (a test's stand-in for the error box a decode error
        // opens), what was posted before that call (pictures that came in) waits behind it,
        // and Qt's glib dispatcher hands it out only once something new is posted, which here
        // nothing may be: so every round empties the queue itself.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window->repaint();
    QCoreApplication::processEvents();
    return true;
}

} // namespace quorvant
