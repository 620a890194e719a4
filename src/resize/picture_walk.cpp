// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_walk.h"

#include "base/error.h"
#include "batch.h"
#include "picture_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorvant {

namespace {

// Strips trailing slashes but keeps a lone "/", so "///" becomes "/" and "a//" becomes "a".
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

struct Entry
{
    std::string name;
    bool folder = false;
    // The name a folder is ordered by: its paths all go on with "/", so with it in the key the
    // entries of a folder come in the order of every path below it, compared byte by byte.
    std::string key() const { return folder ? name + "/" : name; }
};

// Walks one folder tree depth first: folder lists and sorts a folder, and each entry goes to below
// (folders, by recursion into folder) or to file, so the observer hears of pictures in sorted path
// order.
class Walk
{
public:
    Walk(PictureWalkObserver &observer, std::stop_token stop)
        : observer_(observer), stop_(std::move(stop))
    {
    }

    // False when `folder` could not be listed.
    bool folder(const std::string &path, const std::string &subfolder, int *error)
    {
        std::vector<Entry> entries;
        if (!list(path, entries, error))
            return false;
        // Sorting by key puts a file "a.jpg" before a folder "a": its key "a/" differs at '/'
        // (0x2F), which sorts after '.' (0x2E), just as "/a.jpg" sorts before "/a/x".
        std::ranges::sort(entries,
                          [](const Entry &a, const Entry &b) { return a.key() < b.key(); });
        for (const Entry &entry : entries) {
            // A stop returns true, so it is not taken for a listing failure.
            if (stop_.stop_requested())
                return true;
            // At the root, the empty prefix avoids a path like "//name".
            const std::string child = (path == "/" ? "" : path) + "/" + entry.name;
            if (entry.folder)
                below(child, subfolder.empty() ? entry.name : subfolder + "/" + entry.name);
            else
                file(child, subfolder);
        }
        return true;
    }

private:
    void below(const std::string &path, const std::string &subfolder)
    {
        int error = 0;
        // A subfolder that cannot be listed is reported and skipped; only the walked folder itself
        // makes walkPictures throw.
        if (!folder(path, subfolder, &error))
            observer_.unreadable(path, systemErrorText(error));
    }

    void file(const std::string &path, const std::string &subfolder)
    {
        bool picture = false;
        try {
            picture = isPictureFile(path);
        } catch (const Error &e) {
            observer_.unreadable(path, e.what());
            return;
        }
        if (picture)
            observer_.found({path, subfolder});
    }

    // The visible entries of a folder that are folders (not links to them) or lead to a
    // regular file.
    static bool list(const std::string &path, std::vector<Entry> &entries, int *error)
    {
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.c_str()), ::closedir);
        if (!dir) {
            *error = errno;
            return false;
        }
        // errno is zeroed so that a null from readdir at the end of the folder can be told from a
        // failure; it is zeroed again after each entry because fstatat may set it.
        errno = 0;
        while (const dirent *entry = ::readdir(dir.get())) {
            // This also drops "." and "..".
            if (entry->d_name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            struct stat st;
            // Some filesystems give no type. AT_SYMLINK_NOFOLLOW keeps a link as a link here, so a
            // link to a folder is never taken for a folder.
            if (type == DT_UNKNOWN) {
                if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
            }
            // The link is followed here; only a regular target counts as a file, so broken links
            // and links to folders are dropped.
            if (type == DT_LNK && ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 &&
                S_ISREG(st.st_mode))
                type = DT_REG;
            if (type == DT_DIR || type == DT_REG)
                entries.push_back({entry->d_name, type == DT_DIR});
            errno = 0;
        }
        if (errno != 0) {
            *error = errno;
            return false;
        }
        return true;
    }

    PictureWalkObserver &observer_;
    std::stop_token stop_;
};

} // namespace

std::string treeNameOf(const std::string &folder)
{
    const std::string path = withoutTrailingSlashes(folder);
    const std::string name = fileNameOf(path);
    if (path != "/" && name != "." && name != ".." && !name.empty())
        return name;
    // "/", ".", ".." and empty names are resolved; if realpath fails, the tree takes no name.
    char *resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved)
        return {};
    const std::string real(resolved);
    std::free(resolved);
    return real == "/" ? std::string() : fileNameOf(real);
}

void walkPictures(const std::string &folder, PictureWalkObserver &observer, std::stop_token stop)
{
    int error = 0;
    Walk walk(observer, std::move(stop));
    const std::string path = withoutTrailingSlashes(folder);
    // The tree name comes from `folder` as given, so a folder given as "." is named by where it
    // leads.
    if (!walk.folder(path, treeNameOf(folder), &error))
        throw Error(systemErrorText(error));
}

} // namespace quorvant
