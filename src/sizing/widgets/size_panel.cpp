// SPDX-License-Identifier: GPL-3.0-or-later
#include "size_panel.h"

#include "radio_group.h"
#include "sizing/change_notification.h"
#include "spin_edit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace quorvant {

bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

namespace {

// Qt tells a control nothing when it is switched while its row is off, so it is asked to
// repaint: its row settles its look then.
void switchOn(QWidget *widget, bool on)
{
    widget->setEnabled(on);
    widget->update();
}

} // namespace

SizePanel::SizePanel(const SizePanelControls &controls, Reporter &reporter,
                     std::function<QSize()> pictureSize, QObject *parent)
    : QObject(parent), c_(controls), reporter_(reporter), pictureSize_(std::move(pictureSize)),
      widthPercent_(controls.seNewWidthPer), heightPercent_(controls.seNewHeightPer),
      newWidth_(controls.edtNewWidth), newHeight_(controls.edtNewHeight), rules_(*this, reporter)
{
    // Change notification: textChanged comes at once, inside the write, and only for a real
    // change, whoever made it.
    const auto percentChanged = [this] { guarded([this] { rules_.seNewWidthPerChange(); }); };
    connect(c_.seNewWidthPer, &QLineEdit::textChanged, this, percentChanged);
    connect(c_.seNewHeightPer, &QLineEdit::textChanged, this, percentChanged);
    connect(c_.edtNewWidth, &QLineEdit::textChanged, this,
            [this] { guarded([this] { rules_.edtNewWidthChange(newWidth_); }); });
    connect(c_.edtNewHeight, &QLineEdit::textChanged, this,
            [this] { guarded([this] { rules_.edtNewWidthChange(newHeight_); }); });

    connect(c_.rgSizeOption, &RadioGroup::clicked, this,
            [this] { guarded([this] { rgSizeOptionClick(); }); });
    connect(c_.btnAspectMain, &QAbstractButton::clicked, this,
            [this] { guarded([this] { btnAspectMainClick(); }); });
    connect(c_.btnAspectPix, &QAbstractButton::clicked, this,
            [this] { guarded([this] { btnAspectPixClick(); }); });
}

void SizePanel::guarded(const std::function<void()> &handler)
{
    runGuarded(reporter_, handler);
}

void SizePanel::rgSizeOptionClick()
{
    c_.pnlNewDimPer->setEnabled(c_.rgSizeOption->itemIndex() == 0);
    c_.pnlNewDimPix->setEnabled(c_.rgSizeOption->itemIndex() == 1);
    // The pixel row is off by now, so the recomputed edits meet no aspect rule.
    if (ownEnabled(c_.pnlNewDimPer))
        rules_.seNewWidthPerChange();
}

void SizePanel::btnAspectMainClick()
{
    switchOn(c_.seNewHeightPer, !c_.btnAspectMain->isChecked());
    c_.btnAspectPix->setChecked(c_.btnAspectMain->isChecked());
    switchOn(c_.edtNewHeight, !c_.btnAspectPix->isChecked());
}

void SizePanel::btnAspectPixClick()
{
    switchOn(c_.edtNewHeight, !c_.btnAspectPix->isChecked());
    c_.btnAspectMain->setChecked(c_.btnAspectPix->isChecked());
    switchOn(c_.seNewHeightPer, !c_.btnAspectMain->isChecked());
}

std::string SizePanel::originalWidth() const
{
    return c_.lblOrigWidthDim->text().toStdString();
}

std::string SizePanel::originalHeight() const
{
    return c_.lblOrigHeightDim->text().toStdString();
}

bool SizePanel::aspectMainDown() const
{
    return c_.btnAspectMain->isChecked();
}

bool SizePanel::aspectPixDown() const
{
    return c_.btnAspectPix->isChecked();
}

bool SizePanel::pixelMode() const
{
    return ownEnabled(c_.pnlNewDimPix);
}

} // namespace quorvant
