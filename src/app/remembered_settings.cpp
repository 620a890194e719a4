// SPDX-License-Identifier: GPL-3.0-or-later
#include "remembered_settings.h"

#include "output_page.h"
#include "selection/file_open_dialog.h"

#include <QSettings>

namespace quorvant {
namespace {

constexpr const char *kLastPhoto = "files/lastPhoto";
constexpr const char *kLastDestination = "files/lastDestination";

} // namespace

std::unique_ptr<QSettings> rememberedSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quorvant"), QStringLiteral("quorvant"));
}

RememberedSettings::RememberedSettings(OutputPage &page, FileOpenDialog &dialog)
    : page_(page), dialog_(dialog)
{
}

void RememberedSettings::load()
{
    // Each load and save opens its own QSettings on the same file; it is destroyed at the
    // function's end, which writes any changes.
    const auto settings = rememberedSettings();
    page_.load(*settings);
    // A missing key reads as an empty string, so the destination stays "" until one is kept.
    lastDestination_ = settings->value(kLastDestination).toString().toStdString();
    // Only a non-empty photo is proposed, so on a first start the dialog keeps its own default.
    if (const QString photo = settings->value(kLastPhoto).toString(); !photo.isEmpty())
        dialog_.proposeFileName(photo.toStdString());
}

void RememberedSettings::save() const
{
    const auto settings = rememberedSettings();
    page_.save(*settings);
    settings->setValue(kLastDestination, QString::fromStdString(lastDestination_));
    settings->setValue(kLastPhoto, QString::fromStdString(dialog_.fileName()));
}

void RememberedSettings::destinationChosen(std::string folder)
{
    lastDestination_ = std::move(folder);
    // The whole file is written, including the page's choices and the dialog's current name.
    save();
}

} // namespace quorvant
