// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_page.h"

#include "base/parse_integer.h"
#include "controls.h"
#include "main_form_layout.h"
#include "resize/scaler.h"
#include "selection/selection_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <functional>
#include <span>
#include <stdexcept>

namespace quorvant {

// One choice of the page. Its value is what its control holds, as the settings file keeps it:
// a check box's tick, a number, a list's item (its place), an edit's text.
struct OutputChoice
{
    QWidget *(*control)(const MainFormControls &);
    const char *key; // in the remembered settings; one group, so "Restore defaults" is only ours
    QVariant byDefault;
    // What the value sets for a run; a choice that only decides whether another counts sets
    // nothing itself.
    void (*apply)(const QVariant &value, RunChoices &run) = nullptr;
    // The choice counts, and takes input, only while the control `onlyWhile` holds `whileValue`;
    // otherwise the run keeps the engine's default for what it sets.
    QWidget *(*onlyWhile)(const MainFormControls &) = nullptr;
    QVariant whileValue = {};
    // What is wrong with the value for a run, for the error box; "" when nothing is.
    std::string (*problem)(const QVariant &value) = nullptr;
    // A number's range.
    int least = 0;
    int most = 0;
};

namespace {

template <auto Member> QWidget *controlOf(const MainFormControls &controls)
{
    return controls.*Member;
}

#define CONTROL(member) &controlOf<&MainFormControls::member>

// The items of the page's lists, in the order the layout gives them; the scalers' list is the
// engine's table.
constexpr MetadataToKeep kMetadata[] = {MetadataToKeep::None, MetadataToKeep::AllButGps,
                                        MetadataToKeep::All};
constexpr ExistingOutputs kExisting[] = {ExistingOutputs::Replace, ExistingOutputs::Keep,
                                         ExistingOutputs::Number};
constexpr int kPatternItem = 1;
// A limit is taken in KB of 1000 bytes, as upload forms mean it: 500 KB fits either reading.
constexpr std::uint64_t kBytesPerKb = 1000;

// The item a list's value chooses. The value is always one of the list's places, which the
// layout gives one each.
template <class Item> Item itemAt(std::span<const Item> items, const QVariant &value)
{
    const int index = value.toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        throw std::logic_error("the Output page: a list item without its value");
    return items[static_cast<std::size_t>(index)];
}

const OutputChoice kChoices[] = {
    {.control = CONTROL(chkFit),
     .key = "output/fit",
     .byDefault = false,
     .apply = [](const QVariant &on, RunChoices &run) { run.size.fitWithin = on.toBool(); }},
    {.control = CONTROL(chkNeverEnlarge),
     .key = "output/neverEnlarge",
     .byDefault = false,
     .apply = [](const QVariant &on, RunChoices &run) { run.size.neverEnlarge = on.toBool(); }},
    {.control = CONTROL(cbScaling),
     .key = "output/scaling",
     .byDefault = 0,
     .apply = [](const QVariant &item,
                 RunChoices &run) { run.settings.filter = itemAt(scalerRows(), item).filter; }},
    {.control = CONTROL(spnQuality),
     .key = "output/quality",
     .byDefault = 90,
     .apply = [](const QVariant &value, RunChoices &run) { run.settings.quality = value.toInt(); },
     .least = 1,
     .most = 100},
    {.control = CONTROL(cbMetadata),
     .key = "output/metadata",
     .byDefault = 0,
     .apply =
         [](const QVariant &item, RunChoices &run) {
             run.settings.metadata = itemAt<MetadataToKeep>(kMetadata, item);
         }},
    {.control = CONTROL(chkKeepDates),
     .key = "output/keepDates",
     .byDefault = false,
     .apply = [](const QVariant &on, RunChoices &run) { run.settings.keepDates = on.toBool(); }},
    // "Same name" or "Pattern": whether the pattern counts.
    {.control = CONTROL(cbNames), .key = "output/names", .byDefault = 0},
    {.control = CONTROL(edtNamePattern),
     .key = "output/pattern",
     .byDefault = QString::fromUtf8(kDefaultNamePattern),
     .apply = [](const QVariant &text,
                 RunChoices &run) { run.settings.names = text.toString().toStdString(); },
     .onlyWhile = CONTROL(cbNames),
     .whileValue = kPatternItem,
     .problem =
         [](const QVariant &text) { return namePatternProblem(text.toString().toStdString()); }},
    {.control = CONTROL(cbExisting),
     .key = "output/existing",
     .byDefault = 0,
     .apply =
         [](const QVariant &item, RunChoices &run) {
             run.settings.existing = itemAt<ExistingOutputs>(kExisting, item);
         }},
    // "At most": whether the limit counts.
    {.control = CONTROL(chkSizeLimit), .key = "output/sizeLimit", .byDefault = false},
    {.control = CONTROL(spnSizeLimit),
     .key = "output/sizeLimitKb",
     .byDefault = 500,
     .apply =
         [](const QVariant &kb, RunChoices &run) {
             run.settings.maxBytes = static_cast<std::uint64_t>(kb.toInt()) * kBytesPerKb;
         },
     .onlyWhile = CONTROL(chkSizeLimit),
     .whileValue = true,
     .least = 1,
     .most = 1'000'000},
};

#undef CONTROL

QVariant valueOf(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QCheckBox *>(control))
        return box->isChecked();
    if (const auto *number = qobject_cast<const QSpinBox *>(control))
        return number->value();
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentIndex();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    throw std::logic_error("the Output page: a choice of a control it cannot read");
}

// A number stays within its range, so a hand-edited file cannot give quality 0; a list takes
// `fallback` where the value names none of its items.
void show(QWidget *control, const QVariant &value, const QVariant &fallback)
{
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        box->setChecked(value.toBool());
    } else if (auto *number = qobject_cast<QSpinBox *>(control)) {
        number->setValue(value.toInt());
    } else if (auto *list = qobject_cast<QComboBox *>(control)) {
        bool ok = false;
        const int item = value.toInt(&ok);
        list->setCurrentIndex(ok && item >= 0 && item < list->count() ? item : fallback.toInt());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(value.toString());
    }
}

void onChange(QWidget *control, QObject *context, const std::function<void()> &changed)
{
    if (auto *box = qobject_cast<QCheckBox *>(control))
        QObject::connect(box, &QCheckBox::toggled, context, changed);
    else if (auto *number = qobject_cast<QSpinBox *>(control))
        QObject::connect(number, &QSpinBox::valueChanged, context, changed);
    else if (auto *list = qobject_cast<QComboBox *>(control))
        QObject::connect(list, &QComboBox::currentIndexChanged, context, changed);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        QObject::connect(edit, &QLineEdit::textChanged, context, changed);
}

// One change at a time would save and redraw for each: the page is set whole, then shown.
std::vector<QSignalBlocker> signalBlockers(const std::vector<QWidget *> &controls)
{
    std::vector<QSignalBlocker> blocks;
    blocks.reserve(controls.size());
    for (QWidget *control : controls)
        blocks.emplace_back(control);
    return blocks;
}

} // namespace

OutputPage::OutputPage(const MainFormControls &c, const SelectionState &selection, QObject *parent)
    : QObject(parent), example_(c.lblNameExample), selection_(selection), width_(c.edtNewWidth),
      height_(c.edtNewHeight)
{
    for (const OutputChoice &choice : kChoices) {
        controls_.push_back(choice.control(c));
        conditions_.push_back(choice.onlyWhile ? choice.onlyWhile(c) : nullptr);
        if (auto *number = qobject_cast<QSpinBox *>(controls_.back()))
            number->setRange(choice.least, choice.most);
    }
    restoreDefaults();
    for (QWidget *control : controls_) {
        onChange(control, this, [this] {
            showEnabledInputs();
            refreshExample();
            emit changed();
        });
    }
    connect(c.btnRestoreDefaults, &QPushButton::clicked, this, [this] {
        restoreDefaults();
        emit changed();
    });
    // The example's size is the final size shown, and the selection writes it on every change.
    for (QLineEdit *edit : {width_, height_})
        connect(edit, &QLineEdit::textChanged, this, &OutputPage::refreshExample);
}

OutputPage::~OutputPage() = default;

bool OutputPage::counts(std::size_t row) const
{
    return !conditions_[row] || valueOf(conditions_[row]) == kChoices[row].whileValue;
}

void OutputPage::applyTo(RunChoices &run) const
{
    for (std::size_t row = 0; row < controls_.size(); ++row) {
        if (kChoices[row].apply && counts(row))
            kChoices[row].apply(valueOf(controls_[row]), run);
    }
}

std::string OutputPage::problem() const
{
    for (std::size_t row = 0; row < controls_.size(); ++row) {
        if (kChoices[row].problem && counts(row)) {
            if (std::string problem = kChoices[row].problem(valueOf(controls_[row]));
                !problem.empty())
                return problem;
        }
    }
    return {};
}

void OutputPage::restoreDefaults()
{
    {
        const auto blocks = signalBlockers(controls_);
        for (std::size_t row = 0; row < controls_.size(); ++row)
            show(controls_[row], kChoices[row].byDefault, kChoices[row].byDefault);
    }
    showEnabledInputs();
    refreshExample();
}

void OutputPage::load(const QSettings &settings)
{
    {
        const auto blocks = signalBlockers(controls_);
        for (std::size_t row = 0; row < controls_.size(); ++row) {
            const OutputChoice &choice = kChoices[row];
            show(controls_[row], settings.value(choice.key, choice.byDefault), choice.byDefault);
        }
    }
    showEnabledInputs();
    refreshExample();
}

void OutputPage::save(QSettings &settings) const
{
    for (std::size_t row = 0; row < controls_.size(); ++row)
        settings.setValue(kChoices[row].key, valueOf(controls_[row]));
}

void OutputPage::refreshExample()
{
    QString text;
    if (const std::string problem = this->problem(); !problem.empty()) {
        text = QString::fromStdString(problem);
    } else {
        RunChoices run;
        applyTo(run);
        const NameFields photo = examplePhoto();
        const std::string &pattern = run.settings.names;
        const std::string sameName =
            photo.extension.empty() ? photo.name : photo.name + "." + photo.extension;
        text =
            QStringLiteral("Example: ") +
            QString::fromStdString(pattern.empty() ? sameName : nameFromPattern(pattern, photo));
    }
    example_->setText(text);
}

NameFields OutputPage::examplePhoto() const
{
    // Before a photo is chosen the example shows a camera's name.
    const std::vector<std::string> &list = selection_.FileList();
    const std::string &first = !selection_.MultiMode() ? selection_.CurrentFile()
                               : list.empty()          ? std::string()
                                                       : list.front();
    NameFields photo =
        first.empty() ? NameFields{.name = "IMG_0001", .extension = "jpg"} : nameFieldsOf(first);
    photo.width = tryParseInteger(width_->text().toStdString()).value_or(0);
    photo.height = tryParseInteger(height_->text().toStdString()).value_or(0);
    return photo;
}

void OutputPage::showEnabledInputs()
{
    for (std::size_t row = 0; row < controls_.size(); ++row) {
        if (conditions_[row])
            controls_[row]->setEnabled(counts(row));
    }
}

} // namespace quorvant
