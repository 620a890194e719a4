// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QLabel>

class QAbstractButton;

namespace quorvant {

// A label that sizes itself to its text whenever the text is set through it, like the labels
// the layout was made with.
class AutoSizeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AutoSizeLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
};

// A label used as a link: a press and a release of the left button over it is a click.
class LinkLabel : public AutoSizeLabel
{
    Q_OBJECT

public:
    using AutoSizeLabel::AutoSizeLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pressed_ = false;
};

// A panel with a double sunken bevel (outer and inner bevel lowered, 1 pixel each) and its
// caption drawn in the middle, where no child covers it.
class BevelPanel : public QFrame
{
    Q_OBJECT

public:
    explicit BevelPanel(const QString &caption = {}, QWidget *parent = nullptr);
    QString caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

// Names the key of a button (its QShortcut child) where the pointer and a screen reader find
// it: in its tooltip, "Select File (Ctrl+O)" (the caption without a closing " ..."), and in
// its accessible description. A further key of the button, for a variant of its action, is
// named after it by its shortcut's whatsThis: "Select Multiple Files (Ctrl+Shift+O; a folder:
// Ctrl+Shift+F)". Called again whenever the caption changes.
void nameShortcut(QAbstractButton &button);

// Shows a file's name in `label`, shortened in the middle to at most `room` pixels, with the
// whole path as its tooltip and the whole name for screen readers. An empty name clears all
// three.
void showFileName(AutoSizeLabel &label, const QString &name, const QString &path, int room);

} // namespace quorvant
