#include "spin_edit.h"

#include "resize/parse_integer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <climits>

namespace quorvant {

// One of the two arrow buttons. It steps on a release over it, and while held it lets the spin
// edit's timer repeat the step as long as the pointer stays over it.
class SpinArrow : public QWidget
{
public:
    SpinArrow(SpinEdit *edit, int step) : QWidget(edit), edit_(edit), step_(step)
    {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(step > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
    }

    int step() const { return step_; }
    bool pointerOver() const { return over_; }
    void release()
    {
        pressed_ = false;
        update();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = true;
        over_ = true;
        update();
        edit_->arrowPressed(this);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!pressed_)
            return;
        const bool over = rect().contains(event->position().toPoint());
        if (over != over_) {
            over_ = over;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !pressed_)
            return;
        over_ = rect().contains(event->position().toPoint());
        release();
        edit_->arrowReleased(this, over_);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= (pressed_ && over_) ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);

        // A small solid triangle in the middle, pointing up or down.
        const QPointF c = QRectF(rect()).center() + (pressed_ && over_ ? QPointF(1, 1) : QPointF());
        const qreal half = 3.5, rise = step_ > 0 ? -2 : 2;
        QPainterPath triangle;
        triangle.moveTo(c.x() - half, c.y() - rise);
        triangle.lineTo(c.x() + half, c.y() - rise);
        triangle.lineTo(c.x(), c.y() + rise);
        triangle.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(triangle, palette().color(QPalette::ButtonText));
    }

private:
    SpinEdit *edit_;
    int step_;
    bool pressed_ = false;
    bool over_ = false;
};

SpinEdit::SpinEdit(QWidget *parent)
    : QLineEdit(parent), up_(new SpinArrow(this, +1)), down_(new SpinArrow(this, -1)),
      beep_([] { QApplication::beep(); })
{
    setRepeatTimer(makeQtRepeatTimer());
    // Text only reaches the field through our key filter and our paste.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    setTextMargins(0, 0, kArrowWidth, 0);
    layoutArrows();
}

SpinEdit::~SpinEdit() = default;

void SpinEdit::setRange(int minValue, int maxValue)
{
    min_ = minValue;
    max_ = std::max(minValue, maxValue);
}

std::int32_t SpinEdit::value() const
{
    return TryParseInteger(text().toStdString()).value_or(min_);
}

void SpinEdit::setValue(std::int64_t value)
{
    setText(QString::number(std::clamp<std::int64_t>(value, min_, max_)));
}

void SpinEdit::stepBy(int steps)
{
    setValue(static_cast<std::int64_t>(value()) + steps);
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
    cancelHold();
    timer_ = std::move(timer);
    timer_->onTimeout = [this] { repeatStep(); };
}

// --- typing --------------------------------------------------------------------------------

bool SpinEdit::typable(QChar c) const
{
    if (c.isDigit() && c.unicode() < 0x80)
        return true;
    if (c == u'+' || c == u'-')
        return true;
    const QString separator = QLocale().decimalPoint();
    return !separator.isEmpty() && c == separator.front();
}

int SpinEdit::roomForTyping() const
{
    if (maxTypedLength_ <= 0)
        return INT_MAX;
    return maxTypedLength_ - (int(text().size()) - int(selectedText().size()));
}

void SpinEdit::refuse()
{
    if (beep_)
        beep_();
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && mods == Qt::NoModifier) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteLimited(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        refuse();
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool control =
        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c < u' ' || c == u'\x7f'; });
    if (command || typed.isEmpty() || control) {
        // Editing and navigation keys and shortcuts: the field's own business.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!std::all_of(typed.begin(), typed.end(), [this](QChar c) { return typable(c); }) ||
        typed.size() > roomForTyping()) {
        refuse();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::pasteLimited(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    QString pasted = QGuiApplication::clipboard()->text(mode);
    pasted = pasted.left(pasted.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
    const int room = roomForTyping();
    if (room < pasted.size()) {
        pasted.truncate(std::max(room, 0));
        refuse();
    }
    if (!pasted.isEmpty())
        insert(pasted);
}

// Qt's standard menu pastes past our limit and offers no hook, so the menu is ours, with Qt's
// own (translated) captions.
QMenu *SpinEdit::createContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const char *caption, QKeySequence::StandardKey key, bool enabled,
                         auto slot) {
        QString text = QCoreApplication::translate("QLineEdit", caption);
        const QKeySequence shortcut(key);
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
    std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(event->globalPos());
}

void SpinEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteLimited(QClipboard::Selection);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving for another control (not for a menu or another window) brings a typed value
    // back into the range; a text that is no number stays as it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    const auto typed = TryParseInteger(text().toStdString());
    if (typed && (*typed < min_ || *typed > max_))
        setValue(*typed);
}

// --- arrows ----------------------------------------------------------------------------------

void SpinEdit::layoutArrows()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this)
                                 : 0;
    const int x = width() - frame - kArrowWidth;
    const int h = std::max(0, height() - 2 * frame);
    up_->setGeometry(x, frame, kArrowWidth, h / 2);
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
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelHold();
    if (event->type() == QEvent::StyleChange)
        layoutArrows();
}

void SpinEdit::arrowPressed(SpinArrow *arrow)
{
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    held_ = arrow;
    repeating_ = false;
    timer_->start(kFirstRepeatMs);
}

void SpinEdit::arrowReleased(SpinArrow *arrow, bool over)
{
    if (held_ != arrow)
        return;
    cancelHold();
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
    if (!repeating_) {
        repeating_ = true;
        timer_->start(kRepeatMs);
    }
    if (held_->pointerOver())
        stepBy(held_->step());
}

void SpinEdit::cancelHold()
{
    if (timer_)
        timer_->stop();
    if (held_)
        held_->release();
    held_ = nullptr;
    repeating_ = false;
}

} // namespace quorvant
