// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class QSettings;

namespace quorvant {

class FileOpenDialog;
class OutputPage;

// Where the window's remembered settings live: an INI file in the user's XDG config folder
// ($XDG_CONFIG_HOME/quorvant/quorvant.conf), so that they are still there at the next start.
std::unique_ptr<QSettings> rememberedSettings();

// What the window keeps for its next start: the Output page's choices, the last photo chosen
// (where the file dialog opens next) and the last destination (where the folder picker opens
// next). The page and the dialog hold their parts; only the destination is kept here.
class RememberedSettings
{
public:
    RememberedSettings(OutputPage &page, FileOpenDialog &dialog);

    // Puts what the last start kept into the page and the dialog.
    void load();
    void save() const;

    // The folder last chosen as a destination; "" before any.
    const std::string &lastDestination() const { return lastDestination_; }
    // A destination was chosen: it is kept, with everything else, at once.
    void destinationChosen(std::string folder);

private:
    OutputPage &page_;
    FileOpenDialog &dialog_;
    std::string lastDestination_;
};

} // namespace quorvant
