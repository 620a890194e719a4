// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dimension rules bound to plain text holders, the way the window binds them to its
// controls, with a log of everything the user would see happen.

#include "sizing/change_notification.h"
#include "sizing/dimension_rules.h"
#include "sizing/size_inputs.h"

#include <string>
#include <vector>

namespace quorvant::test {

// The message box and the error box, answered at once. Every box shown and every change of a
// watched text goes into one list, in the order it happened:
//   "message: <text>"    the message box
//   "error: <text>"      the error box, with its text as the box shows it
//   "<input>=<text>"     a text changed (logged as its handler starts)
class EventLog : public Reporter
{
public:
    void showMessage(const std::string &text) override;
    void showError(const std::string &message) override;

    // Only the boxes, in order.
    std::vector<std::string> boxes() const;

    std::vector<std::string> events;
};

class PlainSizeInputs : public SizeInputs
{
public:
    explicit PlainSizeInputs(Reporter &reporter);

    TextInput &widthPercent() override { return seNewWidthPer; }
    TextInput &heightPercent() override { return seNewHeightPer; }
    TextInput &newWidth() override { return edtNewWidth; }
    TextInput &newHeight() override { return edtNewHeight; }
    std::string originalWidth() const override { return lblOrigWidthDim; }
    std::string originalHeight() const override { return lblOrigHeightDim; }
    int pictureWidth() const override { return pictureW; }
    int pictureHeight() const override { return pictureH; }
    bool aspectMainDown() const override { return btnAspectMain; }
    bool aspectPixDown() const override { return btnAspectPix; }
    bool pixelMode() const override { return pnlNewDimPix; }

    // The state at start-up.
    NotifyingText seNewWidthPer;
    NotifyingText seNewHeightPer;
    NotifyingText edtNewWidth;
    NotifyingText edtNewHeight;
    std::string lblOrigWidthDim = "0";
    std::string lblOrigHeightDim = "0";
    int pictureW = 0;
    int pictureH = 0;
    bool btnAspectMain = true;
    bool btnAspectPix = true;
    bool pnlNewDimPix = false;
};

enum class Mode { Percent, Pixel };
enum class Lock { Off, On };

class PlainSizePanel
{
public:
    explicit PlainSizePanel(Mode mode = Mode::Percent, Lock lock = Lock::On);
    PlainSizePanel(const PlainSizePanel &) = delete;
    PlainSizePanel &operator=(const PlainSizePanel &) = delete;

    // Mode and lock as the panel's handlers set them; neither recomputes anything.
    void setMode(Mode mode) { inputs.pnlNewDimPix = mode == Mode::Pixel; }
    void setLock(Lock lock) { inputs.btnAspectMain = inputs.btnAspectPix = lock == Lock::On; }

    // The writes of Cancel: no picture, original size "0" and "0", percentages "100", pixel
    // edits "0", in this order.
    void clear();
    // The writes of choosing a single picture: the clearing first, then the original size,
    // then the width and the height into the pixel edits.
    void selectPicture(int width, int height);
    // The captions of the original size, written as the selection writes them (no notification).
    void setOriginalSize(int width, int height);
    // The state most scenarios start from: a picture of this size chosen, the log emptied.
    void startWithPicture(int width, int height);

    // The user selects the whole text and types `keys` one keystroke at a time: the first
    // replaces the selection, each further one is appended to whatever the text is by then.
    static void type(TextInput &input, const std::string &keys);
    // The user selects the whole text and pastes `text` over it: one change.
    static void paste(TextInput &input, const std::string &text) { input.setText(text); }

    EventLog log;
    PlainSizeInputs inputs{log};
    DimensionRules rules{inputs, log};
};

} // namespace quorvant::test
