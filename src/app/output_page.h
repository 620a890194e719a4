// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/output_names.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;

namespace quorvant {

class AutoSizeLabel;
struct MainFormControls;
struct ResizeSettings;

// Where the window's remembered settings live: an INI file in the user's XDG config folder
// ($XDG_CONFIG_HOME/quorvant/quorvant.conf), so that they are still there at the next start.
std::unique_ptr<QSettings> rememberedSettings();

// The "Output" page: its controls are the truth, read into a run's request as it starts and
// written to the remembered settings as they change; nothing copies them in between. Its
// defaults are what the window did before the page existed.
class OutputPage : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultQuality = 90;
    static constexpr int kDefaultSizeLimitKb = 500;
    static constexpr const char *kDefaultPattern = "{name}-small.{ext}";

    // `examplePhoto` tells the first photo of the selection and the size it would get, for the
    // live example of its output's name.
    OutputPage(const MainFormControls &controls, std::function<NameFields()> examplePhoto,
               QObject *parent = nullptr);

    // Pixel mode sizes each photo within the two pixel sizes instead of at them.
    bool fitWithin() const;
    // A photo that would get larger keeps its own size.
    bool neverEnlarge() const;
    // Puts the page's choices into the settings of a run.
    void applyTo(ResizeSettings &settings) const;
    // What is wrong with the chosen name pattern, for the error box; "" when names can be made.
    std::string namesProblem() const;

    void restoreDefaults();
    void load(const QSettings &settings);
    void save(QSettings &settings) const;
    // Shows the name the first photo would get; called when the selection or its size changes.
    void refreshExample();

signals:
    // A choice changed: the remembered settings are out of date.
    void changed();

private:
    void showEnabledInputs();

    QCheckBox *fit_;
    QCheckBox *neverEnlarge_;
    QComboBox *scaling_;
    QSpinBox *quality_;
    QComboBox *metadata_;
    QCheckBox *keepDates_;
    QComboBox *names_;
    QLineEdit *pattern_;
    AutoSizeLabel *example_;
    QComboBox *existing_;
    QCheckBox *sizeLimit_;
    QSpinBox *sizeLimitKb_;
    std::function<NameFields()> examplePhoto_;
};

} // namespace quorvant
