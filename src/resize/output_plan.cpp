// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_plan.h"

#include "batch.h"
#include "output_file.h"
#include "output_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

std::optional<std::string> realPathOf(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Entry keys, with each folder resolved once: a run over a tree names the same few hundred
// folders for thousands of photos.
class EntryKeys
{
public:
    // The directory entry a path names: its folder resolved, its last name as written. Renaming
    // a file over that entry is what replaces it.
    std::string of(const std::string &path)
    {
        const std::string &folder = resolved(folderOf(path));
        return (folder == "/" ? "" : folder) + "/" + fileNameOf(path);
    }

    // The entry a path finally leads to: symbolic links followed, even to a target that is not
    // there yet (an earlier output could create it).
    std::string finalOf(std::string path)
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
        return of(path);
    }

private:
    // A folder that is not there yet (the run will make it) is its nearest existing ancestor,
    // resolved, and the names below it as written: two spellings of one new folder meet there.
    // A link on the way that leads to nothing yet is followed: the run may make its target.
    const std::string &resolved(const std::string &folder, int hops = 0)
    {
        if (const auto it = cache_.find(folder); it != cache_.end())
            return it->second;
        std::string result;
        if (auto real = realPathOf(folder))
            result = std::move(*real);
        else if (const std::string parent = folderOf(folder); parent != folder) {
            const std::string &base = resolved(parent, hops);
            result = (base == "/" ? "" : base) + "/" + fileNameOf(folder);
            char target[PATH_MAX];
            const ssize_t n = ::readlink(result.c_str(), target, sizeof target - 1);
            if (n > 0 && hops < 40) {
                const std::string link(target, static_cast<std::size_t>(n));
                result = resolved(link.front() == '/' ? link : base + "/" + link, hops + 1);
            }
        } else
            result = folder;
        return cache_.emplace(folder, std::move(result)).first->second;
    }

    std::map<std::string, std::string> cache_;
};

[[noreturn]] void refuse(const std::string &source, const std::string &message)
{
    throw OutputClash(source, message);
}

// A folder below the destination: names joined by "/", none of them empty, "." or "..".
bool staysBelow(const std::string &subfolder)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = subfolder.find('/', start);
        const std::string_view step = std::string_view(subfolder).substr(
            start, slash == std::string::npos ? std::string::npos : slash - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The first "name (k).ext" that nothing is at and that no output of the run is meant for.
std::string freeNumberedPath(const std::string &path, const std::set<std::string> &meant,
                             EntryKeys &keys)
{
    for (int k = 1;; ++k) {
        const std::string candidate = numberedPath(path, k);
        if (!exists(candidate) && !meant.contains(keys.of(candidate)))
            return candidate;
    }
}

} // namespace

std::string outputFolderPath(const std::string &folderPath, const std::string &subfolder)
{
    return subfolder.empty() ? folderPath : folderPath + subfolder + "/";
}

std::vector<std::string> makeSubfolders(const std::string &folderPath,
                                        const std::string &subfolder)
{
    std::vector<std::string> made;
    struct stat st;
    if (subfolder.empty() ||
        (::stat((folderPath + subfolder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return made;
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = subfolder.find('/', end + 1);
        const std::string folder = folderPath + subfolder.substr(0, end);
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
            continue;
        }
        // Something there already is taken as it is: a folder, or a link to one, is written
        // into; anything else fails the file that is made in it.
        const int err = errno;
        if (err != EEXIST)
            throw Error("Cannot create folder \"" + folder + "\". " + systemErrorText(err));
    }
    return made;
}

void checkSubfolders(const std::vector<std::string> &sources,
                     const std::vector<std::string> &subfolders)
{
    if (!subfolders.empty() && subfolders.size() != sources.size())
        throw std::invalid_argument("one subfolder for each source");
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        if (!subfolders[i].empty() && !staysBelow(subfolders[i]))
            refuse(sources[i], "\"" + sources[i] + "\" would be saved in \"" + subfolders[i] +
                                   "\", which is not a folder below the destination");
    }
}

OutputPlan planOutputs(const std::vector<std::string> &sources, std::vector<std::string> wanted,
                       ExistingOutputs existing)
{
    EntryKeys keys;
    std::map<std::string, std::size_t> sourceEntries;
    std::map<FileIdentity, std::size_t> sourceIdentities;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sourceEntries.emplace(keys.of(sources[i]), i);
        sourceEntries.emplace(keys.finalOf(sources[i]), i);
        if (const auto id = identityOf(sources[i]))
            sourceIdentities.emplace(*id, i);
    }
    // Numbers never go to a name another output of the run is meant for, nor to one they gave.
    std::set<std::string> meant;
    if (existing == ExistingOutputs::Number) {
        for (const std::string &output : wanted) {
            if (!output.empty())
                meant.insert(keys.of(output));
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
            if (const auto [it, fresh] = outputEntries.emplace(keys.of(output), i); !fresh) {
                refuse(sources[i], "\"" + sources[it->second] + "\" and \"" + sources[i] +
                                       "\" would both be saved as \"" + output + "\"");
            }
            if (there) {
                output = freeNumberedPath(output, meant, keys);
                meant.insert(keys.of(output));
            }
            plan.outputs.push_back(output);
            continue;
        }
        plan.outputs.push_back(output);
        const std::string entry = keys.of(output);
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

} // namespace quorvant
