// SPDX-License-Identifier: GPL-3.0-or-later
#include "plain_size_panel.h"

namespace quorvant::test {

void EventLog::showMessage(const std::string &text)
{
    events.push_back("message: " + text);
}

void EventLog::showError(const std::string &message)
{
    // The message goes through errorBoxText first, so the log holds the text as the error box
    // would show it, not the raw message.
    events.push_back("error: " + errorBoxText(message));
}

std::vector<std::string> EventLog::boxes() const
{
    std::vector<std::string> shown;
    // Text changes are logged as "<name>=<text>" and never carry either box prefix, so this filter
    // leaves out exactly the change entries and keeps the box order.
    for (const std::string &event : events) {
        if (event.starts_with("message: ") || event.starts_with("error: "))
            shown.push_back(event);
    }
    return shown;
}

// Each input starts from the text a fresh window shows, and is handed the reporter it may report
// through, which for the panel is its own log.
PlainSizeInputs::PlainSizeInputs(Reporter &reporter)
    : seNewWidthPer(reporter, "100"), seNewHeightPer(reporter, "100"), edtNewWidth(reporter, "0"),
      edtNewHeight(reporter, "0")
{
}

PlainSizePanel::PlainSizePanel(Mode mode, Lock lock)
{
    setMode(mode);
    setLock(lock);
    // Each handler is wrapped so the change is logged before the rule runs, which puts the change
    // ahead of any box the rule raises. The lambda keeps `this` and a reference to the input, and
    // the panel cannot be copied, so both stay valid.
    const auto watch = [this](NotifyingText &input, const char *name, auto handler) {
        input.setHandler([this, &input, name, handler] {
            log.events.push_back(std::string(name) + "=" + input.text());
            handler();
        });
    };
    // Both percentage inputs run this same rule.
    const auto percentRule = [this] { rules.seNewWidthPerChange(); };
    watch(inputs.seNewWidthPer, "seNewWidthPer", percentRule);
    watch(inputs.seNewHeightPer, "seNewHeightPer", percentRule);
    watch(inputs.edtNewWidth, "edtNewWidth",
          [this] { rules.edtNewWidthChange(inputs.edtNewWidth); });
    watch(inputs.edtNewHeight, "edtNewHeight",
          [this] { rules.edtNewWidthChange(inputs.edtNewHeight); });
}

void PlainSizePanel::clear()
{
    // The picture size is zeroed before any text is written, so the handlers these setText calls
    // may set off already see no picture.
    inputs.pictureW = inputs.pictureH = 0;
    setOriginalSize(0, 0);
    inputs.seNewWidthPer.setText("100");
    inputs.seNewHeightPer.setText("100");
    inputs.edtNewWidth.setText("0");
    inputs.edtNewHeight.setText("0");
}

void PlainSizePanel::setOriginalSize(int width, int height)
{
    inputs.lblOrigWidthDim = std::to_string(width);
    inputs.lblOrigHeightDim = std::to_string(height);
}

void PlainSizePanel::selectPicture(int width, int height)
{
    // The picture size is stored before the edits are written, so the rules these writes set off
    // see the new picture. For selectPicture(640, 480), pictureW is already 640 when edtNewWidth
    // becomes "640".
    clear();
    inputs.pictureW = width;
    inputs.pictureH = height;
    setOriginalSize(width, height);
    inputs.edtNewWidth.setText(std::to_string(width));
    inputs.edtNewHeight.setText(std::to_string(height));
}

void PlainSizePanel::startWithPicture(int width, int height)
{
    selectPicture(width, height);
    // Emptying the log afterwards leaves a scenario only the events its own steps cause.
    log.events.clear();
}

void PlainSizePanel::type(TextInput &input, const std::string &keys)
{
    // The first key replaces the text, and each later key appends to input.text() as it is by
    // then, which a handler may have rewritten. Typing "25" over "100" gives "2", then "25". Empty
    // keys change nothing.
    for (std::size_t i = 0; i < keys.size(); ++i)
        input.setText(i == 0 ? keys.substr(0, 1) : input.text() + keys[i]);
}

} // namespace quorvant::test
