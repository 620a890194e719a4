// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace quorvant {

class PictureDecodes;

// An image view: draws its Picture by the proportional fit in its own box (its whole size),
// scaled up or down by nearest neighbour, and leaves the rest of the box to what lies beneath.
// Its pixels are decoded by the PictureDecodes it is attached to, away from the GUI thread: until
// they come, it draws nothing. A view attached to none draws nothing at all.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);
    ~PictureView() override;

    const Picture &picture() const { return picture_; }
    // Replaces the picture (an empty Picture clears the view) and repaints; nothing decoded for
    // the old picture is drawn any more.
    void setPicture(Picture picture);

    // Whether the view is shown and its picture still waits for the pixels of its box: they
    // are asked for, or the view is in sight and will ask at its next drawing.
    bool waitsForPixels() const;
    // Shown, unless its whole window is not (a window drawn without being shown, as in tests).
    bool isShownInWindow() const;

    // A number for whoever handles the clicks (a thumbnail's list index).
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

signals:
    // A press and a release of the left button over the view.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class PictureDecodes;
    // A decode of its picture, handed in by its PictureDecodes.
    void accept(BoxDecode decode);

    Picture picture_;
    QPointer<PictureDecodes> decodes_;
    int tag_ = 0;
    bool pressed_ = false;
};

// True when no view under `root` waits for pixels: for tools and tests that show the window as
// it ends up.
bool picturesSettled(const QWidget *root);

// Draws `window`, waits until every picture the drawing asked for has come from the decoding
// threads, draws again and runs what their arrival posted. False when they did not come in time.
// It may run inside an event handler, as a box's own event loop does.
bool settlePictures(QWidget *window, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace quorvant
