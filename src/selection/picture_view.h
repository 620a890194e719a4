#pragma once

#include "picture.h"

#include <QString>
#include <QWidget>

namespace quorvant {

// An image view: draws its Picture by the proportional fit in its own box (its whole size),
// scaled up or down by nearest neighbour, and leaves the rest of the box to what lies beneath.
// The picture decodes at the view's first drawing; an error that decode finds is reported once
// by decodeFailed, posted to run after the paint (a modal box must not open inside a paint).
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    const Picture &picture() const { return picture_; }
    // Replaces the picture (an empty Picture clears the view) and repaints.
    void setPicture(Picture picture);

    // A number for whoever handles the clicks (a thumbnail's list index).
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

signals:
    // A press and a release of the left button over the view.
    void clicked();
    // The error the first drawing's decode ran into, with its message.
    void decodeFailed(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Picture picture_;
    int tag_ = 0;
    bool pressed_ = false;
};

} // namespace quorvant
