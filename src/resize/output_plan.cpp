#include "output_plan.h"

#include "batch.h"
#include "output_file.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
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

OutputPlan planOutputs(const std::vector<std::string> &sources, const std::string &folderPath,
                       bool keepExisting)
{
    std::map<std::string, std::size_t> sourceEntries;
    std::map<FileIdentity, std::size_t> sourceIdentities;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sourceEntries.emplace(entryKey(sources[i]), i);
        sourceEntries.emplace(finalEntryKey(sources[i]), i);
        if (const auto id = identityOf(sources[i]))
            sourceIdentities.emplace(*id, i);
    }

    OutputPlan plan;
    std::map<std::string, std::size_t> outputEntries;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string output = outputPathFor(sources[i], folderPath);
        plan.outputs.push_back(output);
        struct stat st;
        plan.taken.push_back(keepExisting && ::lstat(output.c_str(), &st) == 0);
        if (plan.taken.back())
            continue;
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
    return plan;
}

} // namespace quorvant
