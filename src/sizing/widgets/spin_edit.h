// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repeat_timer.h"
#include "sizing/spin_text_policy.h"

#include <QClipboard>
#include <QLineEdit>

class QMenu;

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvant {

class SpinArrow;

// A number field with a pair of arrow buttons inside its right edge. What it takes and writes is
// decided by its SpinTextPolicy (a percentage's unless set otherwise); the widget hands it the
// keys, the clipboard, the arrows and the focus. Every change of its text, from typing, an
// arrow, leaving or setText, is a textChanged notification, nested in the change.
class SpinEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr);
    ~SpinEdit() override;

    // The range, and the longest text that typing or pasting may leave (arrows and setText are
    // not limited).
    const SpinLimits &limits() const { return policy_.limits(); }
    void setLimits(const SpinLimits &limits);

    // The integer in the text, not clamped; the minimum when the text is not an integer.
    std::int32_t value() const;
    // Writes the decimal text of `value` clamped into the range.
    void setValue(std::int64_t value);
    // What an arrow or the Up/Down key does: the value plus `steps`, clamped.
    void stepBy(int steps);

    // The edit's context menu, whose Paste keeps to the typed-length limit like the keyboard's.
    QMenu *createContextMenu();

    QWidget *upArrow() const;
    QWidget *downArrow() const;

    // Seams: the held arrow's timer and the warning beep of a refused key.
    void setRepeatTimer(std::unique_ptr<RepeatTimer> timer);
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 100;
    static constexpr int kArrowWidth = 15;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class SpinArrow;
    void arrowPressed(SpinArrow *arrow);
    void arrowReleased(SpinArrow *arrow, bool over);
    void repeatStep();
    void cancelHold();

    void pasteLimited(QClipboard::Mode mode);
    void refuse();
    void layoutArrows();

    SpinTextPolicy policy_;
    SpinArrow *up_;
    SpinArrow *down_;
    SpinArrow *held_ = nullptr;
    bool repeating_ = false;
    std::unique_ptr<RepeatTimer> timer_;
    std::function<void()> beep_;
};

} // namespace quorvant
