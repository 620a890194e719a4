// SPDX-License-Identifier: GPL-3.0-or-later
#include "change_notification.h"

#include "base/error.h"

#include <exception>
#include <utility>

namespace quorvant {

void runGuarded(Reporter &reporter, const std::function<void()> &handler)
{
    // Error is a std::exception too; it is named first because it is the one the program
    // raises on purpose, the rest (bad_alloc and the like) are shown with their own text.
    try {
        handler();
    } catch (const Error &error) {
        reporter.showError(error.what());
    } catch (const std::exception &error) {
        reporter.showError(error.what());
    }
}

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

NotifyingText::NotifyingText(Reporter &reporter, std::string text)
    : reporter_(reporter), text_(std::move(text))
{
}

void NotifyingText::setHandler(std::function<void()> handler)
{
    handler_ = std::move(handler);
}

void NotifyingText::setText(const std::string &text)
{
    if (text == text_)
        return;
    text_ = text;
    if (handler_)
        runGuarded(reporter_, handler_);
}

} // namespace quorvant
