// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/output_names.h"
#include "resize/resize_image.h"
#include "sizing/size_choices.h"

#include <QObject>

#include <string>
#include <vector>

class QLineEdit;
class QSettings;
class QWidget;

namespace quorvant {

class AutoSizeLabel;
struct MainFormControls;
class SelectionState;

// The name pattern the page offers until another is written.
inline constexpr const char *kDefaultNamePattern = "{name}-small.{ext}";

// What the window's choices ask of a run: the engine's settings, and what the rule that sizes
// its photos is made of (targetRuleOf). The Output page writes its part of both; the size
// inputs come from the Size page.
struct RunChoices
{
    ResizeSettings settings;
    SizeChoices size;
};

// The "Output" page: its controls are the truth, read into a run's request as it starts and
// written to the remembered settings as they change; nothing copies them in between. Each of
// its choices is one row of a table (output_page.cpp) that gives its control, its settings key,
// its default and what it sets in a run: restoring, loading, saving and applying go over the
// rows. Its defaults are what the window did before the page existed.
class OutputPage : public QObject
{
    Q_OBJECT

public:
    // The live example names the output of the first photo of `selection` at the size the
    // pixel edits hold.
    OutputPage(const MainFormControls &controls, const SelectionState &selection,
               QObject *parent = nullptr);
    ~OutputPage() override;

    // Puts the page's choices into those of a run.
    void applyTo(RunChoices &run) const;
    // What is wrong with a choice for a run (a pattern that cannot name a file), for the error
    // box; "" when there is nothing.
    std::string problem() const;

    void restoreDefaults();
    void load(const QSettings &settings);
    void save(QSettings &settings) const;
    // Shows the name the first photo would get; called when the selection changes (its size is
    // followed here).
    void refreshExample();

signals:
    // A choice changed: the remembered settings are out of date.
    void changed();

private:
    // Whether the choice of row `row` counts for a run, and so takes input.
    bool counts(std::size_t row) const;
    void showEnabledInputs();
    NameFields examplePhoto() const;

    // Beside each row of the table, its control, and the control its counting depends on.
    std::vector<QWidget *> controls_;
    std::vector<QWidget *> conditions_;
    AutoSizeLabel *example_;
    const SelectionState &selection_;
    QLineEdit *width_;
    QLineEdit *height_;
};

} // namespace quorvant
