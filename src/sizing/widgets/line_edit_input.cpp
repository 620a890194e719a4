// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_edit_input.h"

#include <QLineEdit>

namespace quorvant {

std::string LineEditInput::text() const
{
    return edit_->text().toStdString();
}

void LineEditInput::setText(const std::string &text)
{
    const QString value = QString::fromStdString(text);
    // Comparing first leaves the cursor and the selection alone when the text is already the same.
    if (value != edit_->text())
        edit_->setText(value);
}

} // namespace quorvant
