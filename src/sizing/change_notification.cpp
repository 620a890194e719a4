#include "change_notification.h"

#include "resize/error.h"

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

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

NotifyingText::NotifyingText(Reporter &reporter, std::string text)
    : m_reporter(reporter), m_text(std::move(text))
{
}

void NotifyingText::setHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void NotifyingText::setText(const std::string &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_handler)
        runGuarded(m_reporter, m_handler);
}

} // namespace quorvant
