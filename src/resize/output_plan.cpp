#include "output_plan.h"

#include "batch.h"
#include "output_file.h"
#include "output_names.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

std::string realPathOr(const std::string &path, const std::string &fallback)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return fallback;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The directory entry a path names: its folder resolved, its last name as written. Renaming a
// file over that entry is what replaces it.
std::string entryKey(const std::string &path)
{
    const std::string folder = folderOf(path);
    const std::string resolved = realPathOr(folder, folder);
    return (resolved == "/" ? "" : resolved) + "/" + fileNameOf(path);
}

// The entry a path finally leads to: symbolic links followed, even to a target that is not
// there yet (an earlier output could create it).
std::string finalEntryKey(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        const std::string link(target, static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    return entryKey(path);
}

[[noreturn]] void refuse(const std::string &source, const std::string &message)
{
    throw OutputClash(source, message);
}

} // namespace

namespace {

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The first "name (k).ext" that nothing is at and that no output of the run is meant for.
std::string freeNumberedPath(const std::string &path, const std::set<std::string> &meant)
{
    for (int k = 1;; ++k) {
        const std::string candidate = numberedPath(path, k);
        if (!exists(candidate) && !meant.contains(entryKey(candidate)))
            return candidate;
    }
}

} // namespace

OutputPlan planOutputs(const std::vector<std::string> &sources, std::vector<std::string> wanted,
                       ExistingOutputs existing)
{
    std::map<std::string, std::size_t> sourceEntries;
    std::map<FileIdentity, std::size_t> sourceIdentities;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sourceEntries.emplace(entryKey(sources[i]), i);
        sourceEntries.emplace(finalEntryKey(sources[i]), i);
        if (const auto id = identityOf(sources[i]))
            sourceIdentities.emplace(*id, i);
    }
    // Numbers never go to a name another output of the run is meant for, nor to one they gave.
    std::set<std::string> meant;
    if (existing == ExistingOutputs::Number) {
        for (const std::string &output : wanted) {
            if (!output.empty())
                meant.insert(entryKey(output));
        }
    }

    OutputPlan plan;
    std::map<std::string, std::size_t> outputEntries;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string output = wanted[i];
        const bool there = !output.empty() && exists(output);
        plan.taken.push_back(existing == ExistingOutputs::Keep && there);
        if (output.empty() || plan.taken.back()) {
            plan.outputs.push_back(output);
            continue;
        }
        if (existing == ExistingOutputs::Number) {
            // Meant for one path, two outputs clash even when both would be numbered.
            if (const auto [it, fresh] = outputEntries.emplace(entryKey(output), i); !fresh) {
                refuse(sources[i], "\"" + sources[it->second] + "\" and \"" + sources[i] +
                                       "\" would both be saved as \"" + output + "\"");
            }
            if (there) {
                output = freeNumberedPath(output, meant);
                meant.insert(entryKey(output));
            }
            plan.outputs.push_back(output);
            continue;
        }
        plan.outputs.push_back(output);
        const std::string entry = entryKey(output);
        // A source's own output never replaces it: the naming rule gives it the "Copy " name.
        std::optional<std::size_t> replaced;
        if (const auto it = sourceEntries.find(entry);
            it != sourceEntries.end() && it->second != i)
            replaced = it->second;
        else if (const auto id = identityOf(output)) {
            if (const auto it = sourceIdentities.find(*id);
                it != sourceIdentities.end() && it->second != i)
                replaced = it->second;
        }
        if (replaced) {
            refuse(sources[i], "\"" + sources[i] + "\" would be saved as \"" + output +
                                   "\", replacing the photo \"" + sources[*replaced] +
                                   "\" of the same run");
        }
        if (const auto [it, fresh] = outputEntries.emplace(entry, i); !fresh) {
            refuse(sources[i], "\"" + sources[it->second] + "\" and \"" + sources[i] +
                                   "\" would both be saved as \"" + output + "\"");
        }
    }
    plan.wanted = std::move(wanted);
    return plan;
}

OutputPlan planOutputs(const std::vector<std::string> &sources, const std::string &folderPath,
                       bool keepExisting)
{
    std::vector<std::string> wanted;
    for (const std::string &source : sources)
        wanted.push_back(outputPathFor(source, folderPath));
    return planOutputs(sources, std::move(wanted),
                       keepExisting ? ExistingOutputs::Keep : ExistingOutputs::Replace);
}

} // namespace quorvant
