// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace quorvant {

// The frame of a thumbnail: a raised bevel one pixel wide (highlight colour at its top and left
// edges, shadow colour at its bottom and right) around an inside filled with its colour, the
// button face or teal when highlighted. No border besides the bevel, no caption.
class ThumbnailFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBevel = 1;
    static QColor teal() { return QColor(0, 128, 128); }

    explicit ThumbnailFrame(QWidget *parent = nullptr);

    // The colour of the inside; a new frame has the button face's.
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QColor buttonFace() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

} // namespace quorvant
