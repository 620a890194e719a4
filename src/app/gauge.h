// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace quorvant {

// The progress gauge: a horizontal bar in a 1-pixel black frame, blue over white, with the
// whole percentage written in its middle. It paints itself at once whenever the percentage it
// shows changes (and only then), so every file of a run shows, even when several finish within
// one pass of the event loop.
// Screen readers see a progress bar with its value and range.
class Gauge : public QWidget
{
    Q_OBJECT

public:
    explicit Gauge(QWidget *parent = nullptr);

    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int progress() const { return progress_; }
    // 100 * (progress - min) / (max - min), the fraction cut off; 0 for an empty range.
    int percentDone() const;

    // Lowers the progress to the new maximum when it lies above it.
    void setMaxValue(int value);
    // Kept within the range.
    void setProgress(int value);

    // A text shown in place of the percentage while it is not empty ("1,234 found" while a
    // folder is listed, when no share of a whole is known yet); screen readers read it too.
    QString caption() const { return caption_; }
    void setCaption(const QString &caption);

    // The colours of the bar; the text is drawn in their inverses.
    static constexpr QRgb kBack = 0xffffffff;
    static constexpr QRgb kFore = 0xff0000ff;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(int percentBefore, int progressBefore);

    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
    QString caption_;
};

} // namespace quorvant
