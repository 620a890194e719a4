// SPDX-License-Identifier: GPL-3.0-or-later
// The window's selection state without a window: what each selection, Cancel and a run leave in
// it, and the slots of the thumbnail set through new selections, missing files and failures,
// each new set releasing the one before.

#include "base/error.h"
#include "selection/selection_state.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvant {
namespace {

using Paths = std::vector<std::string>;

// Answers for the files and widgets, and remembers which selection made each thumbnail.
class FakeMaker : public ThumbnailMaker
{
public:
    std::set<std::string> missing;
    std::set<std::string> failing; // the loader throws for these
    int build = 0;                 // the number of the building going on
    struct Made
    {
        int build;
        std::size_t index;
        ThumbnailGrid::Place place;
    };
    std::map<ThumbnailId, Made> made;
    std::vector<std::string> loaded;
    std::vector<ThumbnailId> released; // by the buildings, in turn

    bool isFile(const std::string &path) override { return !missing.count(path); }
    void make(ThumbnailId id, std::size_t index, ThumbnailGrid::Place place) override
    {
        EXPECT_FALSE(made.count(id)) << "id " << id << " handed out twice";
        made[id] = {build, index, place};
    }
    void load(ThumbnailId, const std::string &path) override
    {
        loaded.push_back(path);
        if (failing.count(path))
            throw Error("JPEG error #53");
    }
    void release(ThumbnailId id) override
    {
        EXPECT_TRUE(made.count(id)) << "id " << id << " never made";
        released.push_back(id);
    }
};

// One selection made through the dialog: its paths, written as one letter per entry:
// 'f' a file, '.' no file there, 'x' a file whose loading fails. "" cancels the dialog.
struct Choice
{
    std::string entries;
    bool cancelled() const { return entries.empty(); }
};

class Selections
{
public:
    SelectionState state;
    FakeMaker maker;

    // "Select Multiple Files ..." answered with entries named "<build>-<index>.jpg".
    void multiple(const Choice &choice)
    {
        state.multipleSelectionStarts();
        if (choice.cancelled())
            return;
        ++maker.build;
        Paths paths;
        for (std::size_t i = 0; i < choice.entries.size(); ++i) {
            paths.push_back(std::to_string(maker.build) + "-" + std::to_string(i) + ".jpg");
            if (choice.entries[i] == '.')
                maker.missing.insert(paths.back());
            if (choice.entries[i] == 'x')
                maker.failing.insert(paths.back());
        }
        state.multipleFilesChosen(paths);
        try {
            state.buildThumbnails(maker);
        } catch (const Error &) {
            ++failures;
        }
    }

    // "Select File ...": Cancel first, then the dialog's answer ("" when cancelled).
    void single(const std::string &answer)
    {
        cancel();
        state.singleSelectionStarts();
        if (!answer.empty())
            state.singleFileChosen(answer);
    }

    void cancel() { released.push_back(state.releaseThumbnails()); }

    // Each slot as the number of the selection that made its thumbnail, "-" for none.
    std::string slots() const
    {
        std::string text;
        for (const auto &slot : state.thumbnailSlots())
            text += slot ? std::to_string(maker.made.at(*slot).build) : "-";
        return text;
    }

    // Every thumbnail ever made is held by a slot or was released, never both, never twice:
    // nothing made is left behind.
    void expectEachThumbnailHeldOrReleasedOnce() const
    {
        std::map<ThumbnailId, int> seen;
        for (const auto &slot : state.thumbnailSlots()) {
            if (slot)
                ++seen[*slot];
        }
        for (const ThumbnailId id : maker.released)
            ++seen[id];
        for (const std::vector<ThumbnailId> &ids : released) {
            for (const ThumbnailId id : ids)
                ++seen[id];
        }
        for (const auto &[id, m] : maker.made)
            EXPECT_EQ(seen[id], 1) << "id " << id << " of selection " << m.build;
        EXPECT_EQ(seen.size(), maker.made.size());
    }

    int failures = 0;
    std::vector<std::vector<ThumbnailId>> released; // by each Cancel
};

TEST(SelectionState, StartsWithNothingChosen)
{
    const SelectionState state;
    EXPECT_EQ(state.CurrentFile(), "");
    EXPECT_FALSE(state.MultiMode());
    EXPECT_TRUE(state.FileList().empty());
    EXPECT_EQ(state.ThumbCount(), 0);
    EXPECT_TRUE(state.thumbnailSlots().empty());
    // A Resize then works on the empty path, which it fails to open.
    EXPECT_EQ(state.runSources(), Paths{""});
}

TEST(SelectionState, WhatEachSequenceOfSelectionsLeaves)
{
    const struct
    {
        const char *name;
        std::vector<std::string> steps; // "single:<path>", "multiple:<entries>", "cancel"
        const char *currentFile;
        bool multiMode;
        std::size_t listSize;
        int thumbCount;
        Paths runSources;
    } cases[] = {
        {"one file", {"single:a.jpg"}, "a.jpg", false, 0, 0, {"a.jpg"}},
        {"a cancelled dialog keeps the earlier file",
         {"single:a.jpg", "single:"},
         "a.jpg",
         false,
         0,
         0,
         {"a.jpg"}},
        {"several files", {"multiple:fff"}, "", true, 3, 3, {"1-0.jpg", "1-1.jpg", "1-2.jpg"}},
        {"a cancelled multiple dialog empties the list but keeps the thumbnails",
         {"multiple:fff", "multiple:"},
         "",
         true,
         0,
         3,
         {}},
        {"several after one keep the single file",
         {"single:a.jpg", "multiple:ff"},
         "a.jpg",
         true,
         2,
         2,
         {"1-0.jpg", "1-1.jpg"}},
        {"Cancel in multiple mode keeps the mode and the list",
         {"multiple:ff.", "cancel"},
         "",
         true,
         3,
         0,
         {"1-0.jpg", "1-1.jpg", "1-2.jpg"}},
        {"one after several, dialog cancelled: single mode, the list stays",
         {"multiple:ff", "single:"},
         "",
         false,
         2,
         0,
         {""}},
        {"a loader failure keeps every chosen path",
         {"multiple:fxf"},
         "",
         true,
         3,
         3,
         {"1-0.jpg", "1-1.jpg", "1-2.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Selections s;
        for (const std::string &step : c.steps) {
            if (step == "cancel")
                s.cancel();
            else if (step.rfind("single:", 0) == 0)
                s.single(step.substr(7));
            else
                s.multiple({step.substr(9)});
        }
        EXPECT_EQ(s.state.CurrentFile(), c.currentFile);
        EXPECT_EQ(s.state.MultiMode(), c.multiMode);
        EXPECT_EQ(s.state.FileList().size(), c.listSize);
        EXPECT_EQ(s.state.ThumbCount(), c.thumbCount);
        EXPECT_EQ(s.state.runSources(), c.runSources);
    }
}

TEST(SelectionState, TheRunMakesEachFileItReachesTheCurrentOne)
{
    Selections s;
    s.single("single.jpg");
    s.multiple({"ff"});
    s.state.runReached("1-0.jpg");
    s.state.runReached("1-1.jpg");
    EXPECT_EQ(s.state.CurrentFile(), "1-1.jpg");
    EXPECT_EQ(s.state.FileList(), (Paths{"1-0.jpg", "1-1.jpg"}));
}

// Slots after the selections, each written as the selection that made its thumbnail.
TEST(SelectionState, ANewSetReleasesTheEarlierOneAndItsSlotsHoldOnlyItsOwn)
{
    const struct
    {
        const char *name;
        std::vector<Choice> choices;
        const char *slots;
    } cases[] = {
        {"five files", {{"fffff"}}, "11111"},
        {"missing entries leave their slots empty", {{"f.ff."}}, "1-11-"},
        {"a loader failure ends the building after its own slot", {{"ffxff"}}, "111--"},
        {"three after six: the set shrinks to three", {{"ffffff"}, {"fff"}}, "222"},
        {"twelve then two", {{"ffffffffffff"}, {"ff"}}, "22"},
        {"a missing entry leaves its slot empty, not the earlier thumbnail's",
         {{"ffffff"}, {"f.ffff"}},
         "2-2222"},
        {"slots past the old length start empty", {{"ff"}, {"f.f."}}, "2-2-"},
        {"a failure releases the earlier set all the same", {{"ffff"}, {"fxff"}}, "22--"},
        {"a set of only missing entries releases the earlier one", {{"fff"}, {".."}}, "--"},
        {"an empty answer changes nothing", {{"fff"}, {""}}, "111"},
        {"a missing first entry", {{".fff"}}, "-111"},
        {"forty selections", std::vector<Choice>(40, {"fffff"}), "4040404040"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Selections s;
        for (const Choice &choice : c.choices)
            s.multiple(choice);
        EXPECT_EQ(s.slots(), c.slots);
        EXPECT_EQ(s.state.ThumbCount(), static_cast<int>(s.state.thumbnailSlots().size()));
        s.expectEachThumbnailHeldOrReleasedOnce();
    }
}

TEST(SelectionState, TheEarlierSetIsReleasedInSlotOrderBeforeTheNewOneIsMade)
{
    Selections s;
    s.multiple({"f.ff"});
    const std::vector<std::optional<ThumbnailId>> earlier = s.state.thumbnailSlots();
    const ThumbnailId lastMade = s.maker.made.rbegin()->first;
    s.multiple({"ff"});
    EXPECT_EQ(s.maker.released, (std::vector<ThumbnailId>{*earlier[0], *earlier[2], *earlier[3]}));
    // The new ones have new ids: a late word about an old id finds nothing.
    for (const auto &slot : s.state.thumbnailSlots())
        EXPECT_GT(*slot, lastMade);
}

TEST(SelectionState, ThumbnailsAreMadeInListOrderAtTheGridsPlacesAndLoadedOnce)
{
    Selections s;
    s.multiple({"f.fffxf"});
    std::vector<std::pair<std::size_t, ThumbnailGrid::Place>> made;
    for (const auto &[id, m] : s.maker.made)
        made.emplace_back(m.index, m.place);
    // The row of the missing entry ends one short; the failure at index 5 is the last made.
    const std::vector<std::pair<std::size_t, ThumbnailGrid::Place>> expected = {
        {0, {0, 0}}, {2, {105, 0}}, {3, {210, 0}}, {4, {0, 105}}, {5, {105, 105}}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(s.maker.loaded, (Paths{"1-0.jpg", "1-2.jpg", "1-3.jpg", "1-4.jpg", "1-5.jpg"}));
    EXPECT_EQ(s.failures, 1);
}

TEST(SelectionState, AClickedTagFindsTheThumbnailInItsSlotOrNone)
{
    Selections s;
    s.multiple({"ffffff"});
    s.multiple({"f.ff"});
    const std::vector<std::optional<ThumbnailId>> current = s.state.thumbnailSlots();

    const struct
    {
        int tag;
        std::optional<ThumbnailId> found;
    } cases[] = {
        {0, current[0]},   {1, std::nullopt}, // the missing entry's slot, not the earlier one
        {3, current[3]},   {4, std::nullopt}, // the tag of a released thumbnail
        {5, std::nullopt}, {-1, std::nullopt}, {INT32_MAX, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.state.thumbnailForTag(c.tag), c.found) << "tag " << c.tag;

    s.cancel();
    EXPECT_EQ(s.state.thumbnailForTag(0), std::nullopt);
}

TEST(SelectionState, CancelReleasesWhatTheSlotsHoldInSlotOrderAndNothingTwice)
{
    Selections s;
    s.multiple({"ffffff"});
    const std::vector<std::optional<ThumbnailId>> earlier = s.state.thumbnailSlots();
    s.multiple({"f.f"});
    const std::vector<std::optional<ThumbnailId>> current = s.state.thumbnailSlots();
    s.cancel();
    s.cancel();
    ASSERT_EQ(s.released.size(), 2u);
    // The new 0 and 2; the new selection had released all six earlier ones.
    EXPECT_EQ(s.released[0], (std::vector<ThumbnailId>{*current[0], *current[2]}));
    EXPECT_TRUE(s.released[1].empty());
    EXPECT_EQ(s.maker.released.size(), earlier.size());
    s.expectEachThumbnailHeldOrReleasedOnce();
    EXPECT_EQ(s.state.ThumbCount(), 0);
    EXPECT_EQ(s.state.FileList().size(), 3u);
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

// A folder's pictures arrive a few at a time: the grid goes on where it stopped, exactly as
// one building of the whole list would place them, and nothing built is built again.
TEST(SelectionState, PicturesFoundLaterExtendTheSetWhereItStopped)
{
    FakeMaker whole;
    SelectionState all;
    all.multipleSelectionStarts();
    Paths list;
    for (int i = 0; i < 11; ++i)
        list.push_back("/p/" + std::to_string(i) + ".jpg");
    all.multipleFilesChosen(list);
    all.buildThumbnails(whole);

    FakeMaker parts;
    SelectionState found;
    found.multipleSelectionStarts();
    for (std::size_t end : {3u, 4u, 9u, 11u}) {
        while (found.FileList().size() < end)
            found.multipleFileFound(list[found.FileList().size()], "f");
        found.extendThumbnails(parts);
    }
    EXPECT_EQ(found.FileList(), list);
    EXPECT_EQ(parts.loaded, list);
    ASSERT_EQ(parts.made.size(), whole.made.size());
    for (const auto &[id, made] : whole.made) {
        EXPECT_EQ(parts.made.at(id).index, made.index);
        EXPECT_EQ(parts.made.at(id).place, made.place) << made.index;
    }
    EXPECT_EQ(found.runSubfolders(), Paths(11, "f"));
    EXPECT_TRUE(all.runSubfolders().empty());
    // A new choice of files has no subfolders; single mode never has.
    found.multipleFilesChosen({"/a.jpg"});
    EXPECT_TRUE(found.runSubfolders().empty());
    found.multipleFileFound("/t/b.jpg", "t");
    EXPECT_EQ(found.runSubfolders(), (Paths{"", "t"}));
    found.singleSelectionStarts();
    EXPECT_TRUE(found.runSubfolders().empty());
}

TEST(SelectionState, PhotoCountReadsWithThousandsSeparated)
{
    const std::pair<std::size_t, const char *> cases[] = {{0, "0 photos"},
                                                          {1, "1 photo"},
                                                          {2, "2 photos"},
                                                          {999, "999 photos"},
                                                          {1000, "1,000 photos"},
                                                          {1234, "1,234 photos"},
                                                          {123456, "123,456 photos"},
                                                          {1234567, "1,234,567 photos"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(photoCountText(count), text);
}

} // namespace
} // namespace quorvant
