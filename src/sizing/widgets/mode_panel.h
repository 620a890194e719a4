// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace quorvant {

// A row of inputs that is switched on and off as a whole. Switched off (setEnabled(false)) it
// takes no input for anything on it, while what is on it keeps its normal look; an input that
// is itself disabled still looks disabled.
class ModePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ModePanel(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshLook(QWidget *child, bool force);
    bool refreshing_ = false;
};

} // namespace quorvant
