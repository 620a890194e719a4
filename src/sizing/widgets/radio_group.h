// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QStringList>

#include <vector>

class QRadioButton;

namespace quorvant {

// A set of exclusive choices in a flat frame without a caption, arranged in columns like a
// group box's radio buttons. It tells only of the user's choices that change the selection.
class RadioGroup : public QFrame
{
    Q_OBJECT

public:
    RadioGroup(const QStringList &items, int columns, QWidget *parent = nullptr);

    int itemIndex() const { return index_; }
    // Selects an item from code; runs no handler.
    void setItemIndex(int index);
    QRadioButton *button(int index) const { return buttons_.at(index); }
    int count() const { return int(buttons_.size()); }

signals:
    // The user selected another item (a click or an arrow key); choosing the selected one again
    // tells nothing.
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange();
    void chosen(int index);

    std::vector<QRadioButton *> buttons_;
    int columns_;
    int index_ = -1;
};

} // namespace quorvant
