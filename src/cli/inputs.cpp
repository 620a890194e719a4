// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputs.h"

#include "resize/error.h"
#include "resize/picture_walk.h"

#include <cerrno>
#include <memory>

#include <sys/stat.h>

namespace quorvant::cli {

namespace {

std::string readAll(const std::string &list, std::FILE *standardInput)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> opened(nullptr, std::fclose);
    std::FILE *in = standardInput;
    if (list != "-") {
        opened.reset(std::fopen(list.c_str(), "rb"));
        if (!opened)
            throw InputError{list, systemErrorText(errno)};
        in = opened.get();
    }
    std::string text;
    char chunk[65536];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, in))
        text.append(chunk, n);
    if (std::ferror(in))
        throw InputError{list, systemErrorText(errno)};
    return text;
}

bool isFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Collect : public PictureWalkObserver
{
public:
    Collect(Inputs &inputs, const LeftOut &leftOut) : inputs_(inputs), leftOut_(leftOut) {}

    void found(FoundPicture picture) override
    {
        inputs_.sources.push_back(std::move(picture.path));
        inputs_.subfolders.push_back(std::move(picture.subfolder));
    }

    void unreadable(const std::string &path, const std::string &reason) override
    {
        leftOut_(path, reason);
    }

private:
    Inputs &inputs_;
    const LeftOut &leftOut_;
};

} // namespace

std::vector<std::string> namesInList(const std::string &text, bool nulSeparated)
{
    const char end = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos)
            stop = text.size();
        if (stop > start)
            names.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

Inputs gatherInputs(const ToolInputs &options, std::FILE *standardInput, const LeftOut &leftOut,
                    std::stop_token stop)
{
    std::vector<std::string> paths = options.files;
    if (options.filesFrom) {
        for (std::string &name :
             namesInList(readAll(*options.filesFrom, standardInput), options.nulSeparated))
            paths.push_back(std::move(name));
    }
    Inputs inputs;
    bool anyFolder = false;
    Collect collect(inputs, leftOut);
    for (const std::string &path : paths) {
        if (!isFolder(path)) {
            inputs.sources.push_back(path);
            inputs.subfolders.emplace_back();
            continue;
        }
        if (!options.recursive)
            throw UsageError{path + ": is a folder; add -r to resize the pictures under it"};
        anyFolder = true;
        try {
            walkPictures(path, collect, stop);
        } catch (const Error &e) {
            throw InputError{path, e.what()};
        }
    }
    // Without a folder every output goes straight into the destination, as it always did.
    if (!anyFolder)
        inputs.subfolders.clear();
    return inputs;
}

} // namespace quorvant::cli
