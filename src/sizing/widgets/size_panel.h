// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "line_edit_input.h"
#include "sizing/dimension_rules.h"
#include "sizing/size_inputs.h"

#include <QObject>
#include <QSize>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace quorvant {

class RadioGroup;
class SpinEdit;

// The controls of the "Size" page that the rules and the panel's handlers work on. The window
// owns them.
struct SizePanelControls
{
    QLabel *lblOrigWidthDim = nullptr;
    QLabel *lblOrigHeightDim = nullptr;
    RadioGroup *rgSizeOption = nullptr;
    QWidget *pnlNewDimPer = nullptr;
    SpinEdit *seNewWidthPer = nullptr;
    QAbstractButton *btnAspectMain = nullptr;
    SpinEdit *seNewHeightPer = nullptr;
    QWidget *pnlNewDimPix = nullptr;
    QLineEdit *edtNewWidth = nullptr;
    QAbstractButton *btnAspectPix = nullptr;
    QLineEdit *edtNewHeight = nullptr;
};

// The size panel at work: its controls seen by the dimension rules, each text change of the
// four size inputs wired to its rule, and the panel's own handlers (the Percent/Pixel switch
// and the two aspect locks) wired to their controls. Every handler run, nested ones included,
// is guarded: an error goes to the error box and the code that made the write goes on.
class SizePanel : public QObject, public SizeInputs
{
    Q_OBJECT

public:
    // `pictureSize` tells the size of the single picture shown, (0, 0) while there is none.
    SizePanel(const SizePanelControls &controls, Reporter &reporter,
              std::function<QSize()> pictureSize, QObject *parent = nullptr);

    // The panel's handlers, run by the user's clicks.
    void rgSizeOptionClick();
    void btnAspectMainClick();
    void btnAspectPixClick();

    DimensionRules &rules() { return rules_; }

    // SizeInputs
    TextInput &widthPercent() override { return widthPercent_; }
    TextInput &heightPercent() override { return heightPercent_; }
    TextInput &newWidth() override { return newWidth_; }
    TextInput &newHeight() override { return newHeight_; }
    std::string originalWidth() const override;
    std::string originalHeight() const override;
    int pictureWidth() const override { return pictureSize_().width(); }
    int pictureHeight() const override { return pictureSize_().height(); }
    bool aspectMainDown() const override;
    bool aspectPixDown() const override;
    bool pixelMode() const override;

private:
    void guarded(const std::function<void()> &handler);

    SizePanelControls c_;
    Reporter &reporter_;
    std::function<QSize()> pictureSize_;
    LineEditInput widthPercent_;
    LineEditInput heightPercent_;
    LineEditInput newWidth_;
    LineEditInput newHeight_;
    DimensionRules rules_;
};

// Whether a control is switched on by itself, whatever its parents are.
bool ownEnabled(const QWidget *widget);

} // namespace quorvant
