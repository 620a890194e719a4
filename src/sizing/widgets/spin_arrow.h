// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace quorvant {

class SpinEdit;

// One of the two arrow buttons inside a spin edit's right edge. It steps on a release over it,
// and while held it lets the spin edit's timer repeat the step as long as the pointer stays
// over it.
class SpinArrow : public QWidget
{
public:
    // `step`: +1 for the up arrow, -1 for the down arrow.
    SpinArrow(SpinEdit *edit, int step);

    int step() const { return step_; }
    bool pointerOver() const { return over_; }
    // Drawn as released again, whatever the mouse does next.
    void release();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool sunken() const { return pressed_ && over_; }

    SpinEdit *edit_;
    int step_;
    bool pressed_ = false;
    bool over_ = false;
};

} // namespace quorvant
