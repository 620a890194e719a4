// The window's selection state without a window: what each selection, Cancel and a run leave in
// it, and the slots of the thumbnail set through new selections, missing files and failures.

#include "resize/error.h"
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

    int failures = 0;
    std::vector<std::vector<ThumbnailId>> released;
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
TEST(SelectionState, SlotsKeepWhatTheyHeldWhereANewEntryGetsNoThumbnail)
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
        {"a missing entry keeps the earlier thumbnail in its slot",
         {{"ffffff"}, {"f.ffff"}},
         "212222"},
        {"slots past the old length start empty", {{"ff"}, {"f.f."}}, "212-"},
        {"a failure keeps the earlier thumbnails of the later slots",
         {{"ffff"}, {"fxff"}},
         "2211"},
        {"an empty answer changes nothing", {{"fff"}, {""}}, "111"},
        {"a missing first entry", {{".fff"}}, "-111"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Selections s;
        for (const Choice &choice : c.choices)
            s.multiple(choice);
        EXPECT_EQ(s.slots(), c.slots);
        EXPECT_EQ(s.state.ThumbCount(), static_cast<int>(std::string(c.slots).size()));
    }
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
    const std::vector<std::optional<ThumbnailId>> earlier = s.state.thumbnailSlots();
    s.multiple({"f.ff"});
    const std::vector<std::optional<ThumbnailId>> current = s.state.thumbnailSlots();

    const struct
    {
        int tag;
        std::optional<ThumbnailId> found;
    } cases[] = {
        {0, current[0]},   {1, earlier[1]},   // the earlier thumbnail its slot kept
        {3, current[3]},   {4, std::nullopt}, // an earlier thumbnail beyond the current set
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
    // The new 0 and 2, and the earlier 1 that slot 1 kept; the earlier 0 and 2 to 5 stay.
    EXPECT_EQ(s.released[0], (std::vector<ThumbnailId>{*current[0], *earlier[1], *current[2]}));
    EXPECT_TRUE(s.released[1].empty());
    EXPECT_EQ(s.state.ThumbCount(), 0);
    EXPECT_EQ(s.state.FileList().size(), 3u);
}

} // namespace
} // namespace quorvant
