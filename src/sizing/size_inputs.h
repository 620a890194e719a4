// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quorvant {

// A text that notifies: writing a different text replaces it and runs the input's change
// handler at once, nested inside the write, before setText returns; writing an equal text does
// nothing. An error raised inside that nested run is shown in the error box and setText then
// returns normally. The user's typing notifies the same way, keystroke by keystroke.
class TextInput
{
public:
    virtual ~TextInput() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string &text) = 0;
};

// The message box and the error box. Both are modal: they return when the user closed them.
class Reporter
{
public:
    virtual ~Reporter() = default;
    virtual void showMessage(const std::string &text) = 0;
    // `message` is the error's own message; the box adds the closing "." where it is due.
    virtual void showError(const std::string &message) = 0;
};

// The state the dimension rules read and write. The window supplies its controls behind it, the
// tests plain holders.
class SizeInputs
{
public:
    virtual ~SizeInputs() = default;
    virtual TextInput &widthPercent() = 0;          // seNewWidthPer
    virtual TextInput &heightPercent() = 0;         // seNewHeightPer
    virtual TextInput &newWidth() = 0;              // edtNewWidth
    virtual TextInput &newHeight() = 0;             // edtNewHeight
    virtual std::string originalWidth() const = 0;  // caption of lblOrigWidthDim
    virtual std::string originalHeight() const = 0; // caption of lblOrigHeightDim
    virtual int pictureWidth() const = 0; // the single picture's size; 0 while there is none
    virtual int pictureHeight() const = 0;
    virtual bool aspectMainDown() const = 0; // btnAspectMain, read by the percent rule
    virtual bool aspectPixDown() const = 0;  // btnAspectPix, read by the aspect rule
    virtual bool pixelMode() const = 0;      // pnlNewDimPix enabled
};

} // namespace quorvant
