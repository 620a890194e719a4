// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sizing/size_inputs.h"

class QLineEdit;

namespace quorvant {

// A line edit seen by the size rules: writing an equal text does nothing (the cursor and the
// selection stay), a different one replaces it and the edit's textChanged runs its handler
// before setText returns.
class LineEditInput : public TextInput
{
public:
    explicit LineEditInput(QLineEdit *edit) : edit_(edit) {}
    std::string text() const override;
    void setText(const std::string &text) override;
    QLineEdit *edit() const { return edit_; }

private:
    QLineEdit *edit_;
};

} // namespace quorvant
