// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace quorvant {

// The text goes through this class's setText, so the label is sized to its text from the start and
// not only after a later change.
AutoSizeLabel::AutoSizeLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Plain text, so that a name holding markup characters is shown as typed and adjustSize
    // measures exactly those characters.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void AutoSizeLabel::setText(const QString &text)
{
    QLabel::setText(text);
    // An empty label keeps the size of a space, so it can still be found and pointed at.
    const QFontMetrics metrics(font());
    if (text.isEmpty())
        resize(metrics.horizontalAdvance(u' '), metrics.height());
    else
        adjustSize();
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click: a release that follows a right press, or that comes with
    // no press at all, leaves pressed_ false.
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also fall inside the label, so pressing, dragging off and letting go
    // outside does not click, as with a button.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before anything else runs, so each click needs a new press of its own.
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

BevelPanel::BevelPanel(const QString &caption, QWidget *parent) : QFrame(parent), caption_(caption)
{
    // A deep sunken panel: two lowered bevels of one pixel each.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
}

void BevelPanel::paintEvent(QPaintEvent *event)
{
    // The base class draws the bevel first; the caption goes over it inside contentsRect, clear of
    // the bevel's width.
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

void nameShortcut(QAbstractButton &button)
{
    // Only the button's direct QShortcut children count: the first gives the main key and the rest
    // follow it, each named by its whatsThis. With none, the tooltip and description are left as
    // they were.
    const auto shortcuts = button.findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    if (shortcuts.isEmpty())
        return;
    QString keys = shortcuts.front()->key().toString(QKeySequence::NativeText);
    for (qsizetype i = 1; i < shortcuts.size(); ++i)
        keys += QLatin1String("; ") + shortcuts[i]->whatsThis() + QLatin1String(": ") +
                shortcuts[i]->key().toString(QKeySequence::NativeText);
    QString caption = button.text();
    // chop(4) removes exactly the four characters of " ...".
    if (caption.endsWith(QLatin1String(" ...")))
        caption.chop(4);
    button.setToolTip(caption + QLatin1String(" (") + keys + u')');
    button.setAccessibleDescription(QLatin1String("Shortcut: ") + keys);
}

void showFileName(AutoSizeLabel &label, const QString &name, const QString &path, int room)
{
    // Measured in the label's own font, so the shortened name fits `room` pixels as it will
    // actually be drawn.
    label.setText(label.fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    label.setToolTip(path);
    label.setAccessibleName(name);
}

} // namespace quorvant
