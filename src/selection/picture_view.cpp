/*
 * Each paint asks the picture for pixels sized to the whole view and draws them at their fitted
 * place, so a resize makes the picture decode again or resample what it kept. A decode error is
 * passed on by a queued signal after the paint, and a left press followed by a left release inside
 * the view becomes a click.
 */
#include "picture_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace quorvant {

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    // No background of its own: where the picture leaves the box uncovered, the parent's
    // caption or colour shows.
    setFocusPolicy(Qt::NoFocus);
}

void PictureView::setPicture(Picture picture)
{
    picture_ = std::move(picture);
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    // This has to come before takeDecodeError: the first call is the one that decodes and may
    // record the error.
    const BoxPixels &pixels = picture_.pixelsForBox(width(), height());
    if (std::optional<std::string> error = picture_.takeDecodeError()) {
        // Queued, so the handler runs only after this paint has returned.
        QMetaObject::invokeMethod(
            this, [this, message = QString::fromStdString(*error)] { emit decodeFailed(message); },
            Qt::QueuedConnection);
    }
    if (pixels.isEmpty())
        return;
    // The QImage wraps the picture's bytes without copying them, so it is valid only during this
    // paint.
    const QImage image(pixels.rgb.data(), pixels.rect.width, pixels.rect.height,
                       pixels.bytesPerLine(), QImage::Format_RGB888);
    QPainter painter(this);
    painter.drawImage(QPoint(pixels.rect.left, pixels.rect.top), image);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; a press of any other button disarms it.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the view cancels the click, even with the left button.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

} // namespace quorvant
