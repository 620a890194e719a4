// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_page.h"

#include "controls.h"
#include "main_form_layout.h"
#include "resize/resize_image.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace quorvant {
namespace {

// The items of the page's lists, in the order the layout gives them.
constexpr ScalingFilter kScaling[] = {ScalingFilter::Nearest, ScalingFilter::Lanczos};
constexpr MetadataToKeep kMetadata[] = {MetadataToKeep::None, MetadataToKeep::AllButGps,
                                        MetadataToKeep::All};
constexpr ExistingOutputs kExisting[] = {ExistingOutputs::Replace, ExistingOutputs::Keep,
                                         ExistingOutputs::Number};
constexpr int kPatternItem = 1;
// A limit is taken in KB of 1000 bytes, as upload forms mean it: 500 KB fits either reading.
constexpr std::uint64_t kBytesPerKb = 1000;
constexpr int kMostKb = 1'000'000;

// Settings keys: one group for the page, so that "Restore defaults" concerns only it.
constexpr const char *kFit = "output/fit";
constexpr const char *kNeverEnlarge = "output/neverEnlarge";
constexpr const char *kScalingKey = "output/scaling";
constexpr const char *kQuality = "output/quality";
constexpr const char *kMetadataKey = "output/metadata";
constexpr const char *kKeepDates = "output/keepDates";
constexpr const char *kNames = "output/names";
constexpr const char *kPattern = "output/pattern";
constexpr const char *kExistingKey = "output/existing";
constexpr const char *kSizeLimit = "output/sizeLimit";
constexpr const char *kSizeLimitKb = "output/sizeLimitKb";

// A remembered list item, or the default where the file holds something else.
int itemOf(const QSettings &settings, const char *key, const QComboBox &box)
{
    bool ok = false;
    const int item = settings.value(key).toInt(&ok);
    return ok && item >= 0 && item < box.count() ? item : 0;
}

} // namespace

std::unique_ptr<QSettings> rememberedSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quorvant"), QStringLiteral("quorvant"));
}

OutputPage::OutputPage(const MainFormControls &c, std::function<NameFields()> examplePhoto,
                       QObject *parent)
    : QObject(parent), fit_(c.chkFit), neverEnlarge_(c.chkNeverEnlarge), scaling_(c.cbScaling),
      quality_(c.spnQuality), metadata_(c.cbMetadata), keepDates_(c.chkKeepDates),
      names_(c.cbNames), pattern_(c.edtNamePattern), example_(c.lblNameExample),
      existing_(c.cbExisting), sizeLimit_(c.chkSizeLimit), sizeLimitKb_(c.spnSizeLimit),
      examplePhoto_(std::move(examplePhoto))
{
    quality_->setRange(1, 100);
    sizeLimitKb_->setRange(1, kMostKb);
    restoreDefaults();

    const auto changedBy = [this](auto *control, auto signal) {
        connect(control, signal, this, [this] {
            showEnabledInputs();
            refreshExample();
            emit changed();
        });
    };
    changedBy(fit_, &QCheckBox::toggled);
    changedBy(neverEnlarge_, &QCheckBox::toggled);
    changedBy(keepDates_, &QCheckBox::toggled);
    changedBy(sizeLimit_, &QCheckBox::toggled);
    changedBy(quality_, &QSpinBox::valueChanged);
    changedBy(sizeLimitKb_, &QSpinBox::valueChanged);
    changedBy(scaling_, &QComboBox::currentIndexChanged);
    changedBy(metadata_, &QComboBox::currentIndexChanged);
    changedBy(names_, &QComboBox::currentIndexChanged);
    changedBy(existing_, &QComboBox::currentIndexChanged);
    changedBy(pattern_, &QLineEdit::textChanged);
    connect(c.btnRestoreDefaults, &QPushButton::clicked, this, [this] {
        restoreDefaults();
        emit changed();
    });
}

bool OutputPage::fitWithin() const
{
    return fit_->isChecked();
}

bool OutputPage::neverEnlarge() const
{
    return neverEnlarge_->isChecked();
}

void OutputPage::applyTo(ResizeSettings &settings) const
{
    settings.filter = kScaling[std::clamp(scaling_->currentIndex(), 0, 1)];
    settings.quality = quality_->value();
    settings.metadata = kMetadata[std::clamp(metadata_->currentIndex(), 0, 2)];
    settings.keepDates = keepDates_->isChecked();
    settings.names = names_->currentIndex() == kPatternItem ? pattern_->text().toStdString() : "";
    settings.existing = kExisting[std::clamp(existing_->currentIndex(), 0, 2)];
    settings.maxBytes = sizeLimit_->isChecked()
                            ? static_cast<std::uint64_t>(sizeLimitKb_->value()) * kBytesPerKb
                            : 0;
}

std::string OutputPage::namesProblem() const
{
    if (names_->currentIndex() != kPatternItem)
        return {};
    return namePatternProblem(pattern_->text().toStdString());
}

void OutputPage::restoreDefaults()
{
    // One change at a time would save and redraw for each: the page is set whole, then shown.
    const QSignalBlocker blocks[] = {
        QSignalBlocker(fit_),       QSignalBlocker(neverEnlarge_), QSignalBlocker(scaling_),
        QSignalBlocker(quality_),   QSignalBlocker(metadata_),     QSignalBlocker(keepDates_),
        QSignalBlocker(names_),     QSignalBlocker(pattern_),      QSignalBlocker(existing_),
        QSignalBlocker(sizeLimit_), QSignalBlocker(sizeLimitKb_)};
    fit_->setChecked(false);
    neverEnlarge_->setChecked(false);
    scaling_->setCurrentIndex(0);
    quality_->setValue(kDefaultQuality);
    metadata_->setCurrentIndex(0);
    keepDates_->setChecked(false);
    names_->setCurrentIndex(0);
    pattern_->setText(QString::fromUtf8(kDefaultPattern));
    existing_->setCurrentIndex(0);
    sizeLimit_->setChecked(false);
    sizeLimitKb_->setValue(kDefaultSizeLimitKb);
    showEnabledInputs();
    refreshExample();
}

void OutputPage::load(const QSettings &settings)
{
    const QSignalBlocker blocks[] = {
        QSignalBlocker(fit_),       QSignalBlocker(neverEnlarge_), QSignalBlocker(scaling_),
        QSignalBlocker(quality_),   QSignalBlocker(metadata_),     QSignalBlocker(keepDates_),
        QSignalBlocker(names_),     QSignalBlocker(pattern_),      QSignalBlocker(existing_),
        QSignalBlocker(sizeLimit_), QSignalBlocker(sizeLimitKb_)};
    fit_->setChecked(settings.value(kFit, false).toBool());
    neverEnlarge_->setChecked(settings.value(kNeverEnlarge, false).toBool());
    scaling_->setCurrentIndex(itemOf(settings, kScalingKey, *scaling_));
    // A spin box keeps a value within its range: a hand-edited file cannot give quality 0.
    quality_->setValue(settings.value(kQuality, kDefaultQuality).toInt());
    metadata_->setCurrentIndex(itemOf(settings, kMetadataKey, *metadata_));
    keepDates_->setChecked(settings.value(kKeepDates, false).toBool());
    names_->setCurrentIndex(itemOf(settings, kNames, *names_));
    pattern_->setText(settings.value(kPattern, QString::fromUtf8(kDefaultPattern)).toString());
    existing_->setCurrentIndex(itemOf(settings, kExistingKey, *existing_));
    sizeLimit_->setChecked(settings.value(kSizeLimit, false).toBool());
    sizeLimitKb_->setValue(settings.value(kSizeLimitKb, kDefaultSizeLimitKb).toInt());
    showEnabledInputs();
    refreshExample();
}

void OutputPage::save(QSettings &settings) const
{
    settings.setValue(kFit, fit_->isChecked());
    settings.setValue(kNeverEnlarge, neverEnlarge_->isChecked());
    settings.setValue(kScalingKey, scaling_->currentIndex());
    settings.setValue(kQuality, quality_->value());
    settings.setValue(kMetadataKey, metadata_->currentIndex());
    settings.setValue(kKeepDates, keepDates_->isChecked());
    settings.setValue(kNames, names_->currentIndex());
    settings.setValue(kPattern, pattern_->text());
    settings.setValue(kExistingKey, existing_->currentIndex());
    settings.setValue(kSizeLimit, sizeLimit_->isChecked());
    settings.setValue(kSizeLimitKb, sizeLimitKb_->value());
}

void OutputPage::refreshExample()
{
    QString text;
    if (const std::string problem = namesProblem(); !problem.empty()) {
        text = QString::fromStdString(problem);
    } else {
        const NameFields photo = examplePhoto_ ? examplePhoto_() : NameFields{};
        const std::string pattern =
            names_->currentIndex() == kPatternItem ? pattern_->text().toStdString() : "";
        const std::string sameName =
            photo.extension.empty() ? photo.name : photo.name + "." + photo.extension;
        text =
            QStringLiteral("Example: ") +
            QString::fromStdString(pattern.empty() ? sameName : nameFromPattern(pattern, photo));
    }
    example_->setText(text);
}

void OutputPage::showEnabledInputs()
{
    pattern_->setEnabled(names_->currentIndex() == kPatternItem);
    sizeLimitKb_->setEnabled(sizeLimit_->isChecked());
}

} // namespace quorvant
