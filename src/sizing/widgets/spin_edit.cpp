// SPDX-License-Identifier: GPL-3.0-or-later
#include "spin_edit.h"

#include "spin_arrow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace quorvant {

// The arrows are created as children here. beep_ defaults to the system beep, and refuse() skips
// an empty one.
SpinEdit::SpinEdit(QWidget *parent)
    : QLineEdit(parent), up_(new SpinArrow(this, +1)), down_(new SpinArrow(this, -1)),
      beep_([] { QApplication::beep(); })
{
    // setRepeatTimer also wires onTimeout to repeatStep; timer_ must be set before any arrow
    // press.
    setRepeatTimer(makeQtRepeatTimer());
    // Text only reaches the field through our key filter and our paste.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    // The right margin keeps text from running under the arrows, which layoutArrows places over
    // that margin.
    setTextMargins(0, 0, kArrowWidth, 0);
    layoutArrows();
}

SpinEdit::~SpinEdit() = default;

void SpinEdit::setLimits(const SpinLimits &limits)
{
    // The whole policy is replaced, so the separator returns to the default until the next key
    // press reads it from the locale. The current text is not rewritten.
    policy_ = SpinTextPolicy(limits);
}

std::int32_t SpinEdit::value() const
{
    return policy_.value(text().toStdString());
}

void SpinEdit::setValue(std::int64_t value)
{
    setText(QString::fromStdString(policy_.textFor(value)));
}

void SpinEdit::stepBy(int steps)
{
    // The value and steps are added in 64 bits, so stepping past the int32 range cannot overflow
    // before textFor gets the sum.
    setText(QString::fromStdString(policy_.stepped(text().toStdString(), steps)));
}

QWidget *SpinEdit::upArrow() const
{
    return up_;
}

QWidget *SpinEdit::downArrow() const
{
    return down_;
}

void SpinEdit::setRepeatTimer(std::unique_ptr<RepeatTimer> timer)
{
    // The old timer is stopped and the hold released before the old timer is destroyed.
    cancelHold();
    timer_ = std::move(timer);
    timer_->onTimeout = [this] { repeatStep(); };
}

// --- typing --------------------------------------------------------------------------------

namespace {

SpinKeyPress keyPressOf(const QKeyEvent &event, const std::u16string &typed)
{
    // The keypad flag is dropped, so keypad digits and arrows count as unmodified.
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    SpinKeyPress press;
    press.modified = mods != Qt::NoModifier;
    // The policy turns Ctrl, Alt or Meta presses into Edit, leaving them to QLineEdit's own
    // shortcuts.
    press.command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    press.typed = typed;
    if (event.key() == Qt::Key_Up)
        press.key = SpinKeyPress::Up;
    else if (event.key() == Qt::Key_Down)
        press.key = SpinKeyPress::Down;
    else if (event.matches(QKeySequence::Paste))
        press.key = SpinKeyPress::Paste;
    else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        press.key = SpinKeyPress::Enter;
    return press;
}

} // namespace

void SpinEdit::refuse()
{
    if (beep_)
        beep_();
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    // The user may change the locale while the program runs.
    policy_.setDecimalSeparator(QLocale().decimalPoint().toStdU16String());
    const std::u16string typed = event->text().toStdU16String();
    switch (
        policy_.onKey(keyPressOf(*event, typed), int(text().size()), int(selectedText().size()))) {
    case SpinKeyAction::StepUp:
        stepBy(1);
        break;
    case SpinKeyAction::StepDown:
        stepBy(-1);
        break;
    case SpinKeyAction::Paste:
        pasteLimited(QClipboard::Clipboard);
        break;
    case SpinKeyAction::Refuse:
        refuse();
        break;
    case SpinKeyAction::Type:
    case SpinKeyAction::Edit:
        // Type and Edit return without accepting: QLineEdit handles and accepts the event itself.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted so they do not propagate to the parent, including a refused Enter.
    event->accept();
}

void SpinEdit::pasteLimited(QClipboard::Mode mode)
{
    // A read-only field neither pastes nor beeps.
    if (isReadOnly())
        return;
    const SpinPaste paste =
        policy_.paste(QGuiApplication::clipboard()->text(mode).toStdU16String(),
                      int(text().size()), int(selectedText().size()));
    // A cut paste beeps but still inserts the part that fits.
    if (paste.cut)
        refuse();
    if (!paste.inserted.empty())
        insert(QString::fromStdU16String(paste.inserted));
}

// Qt's standard menu pastes past our limit and offers no hook, so the menu is ours, with Qt's
// own (translated) captions.
QMenu *SpinEdit::createContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const char *caption, QKeySequence::StandardKey key, bool enabled,
                         auto slot) {
        // The captions are looked up in Qt's "QLineEdit" translation context, so they read like
        // Qt's own menu.
        QString text = QCoreApplication::translate("QLineEdit", caption);
        const QKeySequence shortcut(key);
        // UnknownKey gives an empty sequence, so Delete shows no shortcut.
        if (!shortcut.isEmpty())
            text += u'\t' + shortcut.toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(text, this, slot);
        action->setEnabled(enabled);
    };
    const bool writable = !isReadOnly();
    const bool selection = hasSelectedText();
    const bool canPaste = writable && !QGuiApplication::clipboard()->text().isEmpty();
    add("&Undo", QKeySequence::Undo, writable && isUndoAvailable(), [this] { undo(); });
    add("&Redo", QKeySequence::Redo, writable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, writable && selection, [this] { cut(); });
    add("&Copy", QKeySequence::Copy, selection, [this] { copy(); });
    add("&Paste", QKeySequence::Paste, canPaste, [this] { pasteLimited(QClipboard::Clipboard); });
    add("Delete", QKeySequence::UnknownKey, writable && selection, [this] { del(); });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    return menu;
}

void SpinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The unique_ptr deletes the menu once exec returns; otherwise the parent would keep it alive
    // as long as the edit.
    std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(event->globalPos());
}

void SpinEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // A middle click pastes the selection clipboard through the limit. deselect comes first so the
    // paste lands at the cursor instead of replacing the selected text.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteLimited(QClipboard::Selection);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, so the edit's own focus-out work is done before the text may be
    // rewritten.
    QLineEdit::focusOutEvent(event);
    // Leaving for another control (not for a menu or another window) brings a typed value
    // back into the range; a text that is no number stays as it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // onLeave gives text only for a number out of range, so other texts are not rewritten and
    // raise no textChanged.
    if (const auto clamped = policy_.onLeave(text().toStdString()))
        setText(QString::fromStdString(*clamped));
}

// --- arrows ----------------------------------------------------------------------------------

void SpinEdit::layoutArrows()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The frame width comes from the style only when the edit draws a frame.
    const int frame =
        hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    const int x = width() - frame - kArrowWidth;
    const int h = std::max(0, height() - 2 * frame);
    up_->setGeometry(x, frame, kArrowWidth, h / 2);
    // Example: height 23 with frame 2 gives h = 19, so the up arrow is 9 pixels high and the down
    // arrow takes 10, the extra pixel.
    down_->setGeometry(x, frame + h / 2, kArrowWidth, h - h / 2);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    layoutArrows();
}

void SpinEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Disabling the edit during a hold stops the timer and raises the arrow.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelHold();
    // A style change can change the frame width, so the arrows are placed again.
    if (event->type() == QEvent::StyleChange)
        layoutArrows();
}

void SpinEdit::arrowPressed(SpinArrow *arrow)
{
    // The arrows take no focus, so a press hands focus to the edit when the edit accepts focus.
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    held_ = arrow;
    repeating_ = false;
    // repeating_ false marks the first, longer delay before the repeats begin.
    timer_->start(kFirstRepeatMs);
}

void SpinEdit::arrowReleased(SpinArrow *arrow, bool over)
{
    // A release from an arrow that is not held, for example after a cancelled hold, steps nothing.
    if (held_ != arrow)
        return;
    // The hold ends before the step, so handlers that run inside the step's setText find the timer
    // already stopped.
    cancelHold();
    // A release off the arrow only cancels, as with a push button.
    if (over)
        stepBy(arrow->step());
}

void SpinEdit::repeatStep()
{
    if (!held_)
        return;
    // A box opened by a step takes the mouse away: the release will not come back here.
    if (!isEnabled() || !isVisible() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        cancelHold();
        return;
    }
    // The first timeout switches to the shorter interval once, and it also steps.
    if (!repeating_) {
        repeating_ = true;
        timer_->start(kRepeatMs);
    }
    // If the pointer has left the arrow, the timer keeps running but no step is made until the
    // pointer returns.
    if (held_->pointerOver())
        stepBy(held_->step());
}

void SpinEdit::cancelHold()
{
    if (timer_)
        timer_->stop();
    // release() raises the arrow and clears its pressed flag, so its later mouse release is
    // ignored.
    if (held_)
        held_->release();
    held_ = nullptr;
    repeating_ = false;
}

} // namespace quorvant
