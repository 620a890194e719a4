// SPDX-License-Identifier: GPL-3.0-or-later
// The window's file dialog: what it asks the platform's dialog for, and what it keeps of the
// answers between uses.

#include "selection/file_open_dialog.h"

#include "selection/picture_loader.h"

#include "pictures/picture.h"

#include "base/error.h"
#include "resize/picture_formats.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace quorvant {
namespace {

using Paths = std::vector<std::string>;

// Plays back the queued answers in order and records each request it is asked with; every choose
// call needs one queued answer left.
class ScriptedChooser : public FileChooser
{
public:
    std::deque<std::optional<Paths>> answers;
    std::vector<FileOpenRequest> requests;

    std::optional<Paths> choose(const FileOpenRequest &request) override
    {
        requests.push_back(request);
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

TEST(FileOpenDialog, OffersOneJpegFilterInTheModeSetBeforeEachUse)
{
    auto owned = std::make_unique<ScriptedChooser>();
    // The reference is taken before ownership moves into the dialog, so the test can still read
    // what the chooser saw.
    ScriptedChooser &chooser = *owned;
    chooser.answers = {std::nullopt, std::nullopt};
    FileOpenDialog dialog(std::move(owned));

    dialog.setMultiSelect(true);
    dialog.execute();
    dialog.setMultiSelect(false);
    dialog.execute();

    ASSERT_EQ(chooser.requests.size(), 2u);
    for (const FileOpenRequest &request : chooser.requests) {
        // Both requests carry the same filter list, whichever mode was set.
        EXPECT_EQ(request.filters, FileOpenDialog::filters());
    }
    EXPECT_TRUE(chooser.requests[0].multiSelect);
    EXPECT_FALSE(chooser.requests[1].multiSelect);
}

// The dialog offers, and the loader takes in any case, the extensions of the readers' table:
// every format's in "Pictures", JPEG's alone in "Jpeg".
TEST(FileOpenDialog, OffersEveryExtensionOfTheFormatsTheLoaderTakes)
{
    const std::vector<FileFilter> &filters = FileOpenDialog::filters();
    // There are exactly two filters, in this order: every format's patterns, then JPEG's alone.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "Pictures");
    EXPECT_EQ(filters[1].name, "Jpeg");
    test::TempDir dir;
    std::size_t extensions = 0;
    for (const PictureFormat &format : pictureFormats()) {
        for (std::string_view extension : format.extensions) {
            const std::string pattern = "*." + std::string(extension);
            EXPECT_EQ(std::ranges::count(filters[0].patterns, pattern), 1) << pattern;
            EXPECT_EQ(std::ranges::count(filters[1].patterns, pattern),
                      &format == &jpegFormat() ? 1 : 0)
                << pattern;
            ++extensions;
            std::string upper(extension);
            // Shifts each letter by the lowercase-to-uppercase offset, so "jpg" becomes "JPG" and
            // both spellings are tried.
            std::ranges::transform(upper, upper.begin(), [](char c) { return c - 'a' + 'A'; });
            for (const std::string &name : {std::string(extension), upper}) {
                // Taken by its name: what stops it is that it is not there.
                try {
                    // The file is absent, so a "Cannot open file" error shows the extension was
                    // accepted; an unknown extension fails earlier with a different message.
                    loadPicture(dir.file("missing." + name));
                    ADD_FAILURE() << name << " loaded";
                } catch (const Error &e) {
                    EXPECT_TRUE(std::string_view(e.what()).starts_with("Cannot open file"))
                        << name << ": " << e.what();
                }
            }
        }
    }
    // Each extension of the table was found exactly once above, so equal sizes mean "Pictures"
    // holds no pattern outside the table.
    EXPECT_EQ(filters[0].patterns.size(), extensions);
}

TEST(FileOpenDialog, ProposesThePathItLastReturned)
{
    auto owned = std::make_unique<ScriptedChooser>();
    ScriptedChooser &chooser = *owned;
    chooser.answers = {
        Paths{"/p/a.jpg"},             // one file
        std::nullopt,                  // cancelled: nothing changes
        Paths{"/q/b.jpg", "/q/c.jpg"}, // several: the first is proposed
        Paths{},                       // no path at all is no choice either
        Paths{"/q/typed name that is not there.jpg"},
    };
    FileOpenDialog dialog(std::move(owned));
    EXPECT_EQ(dialog.fileName(), "");

    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.files(), Paths{"/p/a.jpg"});
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.files(), Paths{"/p/a.jpg"});
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.files(), (Paths{"/q/b.jpg", "/q/c.jpg"}));
    EXPECT_FALSE(dialog.execute());
    EXPECT_TRUE(dialog.execute());

    std::vector<std::string> proposed;
    for (const FileOpenRequest &request : chooser.requests)
        proposed.push_back(request.fileName);
    // Traced: the first request proposes nothing. After the cancel, "/p/a.jpg" is still proposed.
    // The several-file answer makes "/q/b.jpg" the proposal, and the empty list keeps it.
    EXPECT_EQ(proposed, (Paths{"", "/p/a.jpg", "/p/a.jpg", "/q/b.jpg", "/q/b.jpg"}));
    // A typed name is remembered whether or not such a file exists.
    EXPECT_EQ(dialog.fileName(), "/q/typed name that is not there.jpg");
}

TEST(FileOpenDialog, WithoutAPlatformDialogThereIsNoChoice)
{
    FileOpenDialog dialog(nullptr);
    // With a null chooser there is nobody to ask, so execute reports no choice and the file list
    // stays empty.
    EXPECT_FALSE(dialog.execute());
    EXPECT_TRUE(dialog.files().empty());
}

} // namespace
} // namespace quorvant
