// SPDX-License-Identifier: GPL-3.0-or-later
#include "arriving_files.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace quorvant {

// One item stays on the heading's line; two or more get a line each, and an empty list gives "Not
// opened:" alone.
std::string notOpenedMessage(const std::vector<std::string> &notOpened)
{
    if (notOpened.size() == 1)
        return "Not opened: " + notOpened.front() + ".";
    std::string text = "Not opened:";
    for (const std::string &item : notOpened)
        text += "\n" + item + ".";
    return text;
}

StartRequest droppedFiles(const QList<QUrl> &urls)
{
    StartRequest dropped;
    for (const QUrl &url : urls) {
        // A URL that is not local is skipped with its display form and never reaches the argument
        // reader.
        if (!url.isLocalFile()) {
            dropped.skipped.push_back(url.toDisplayString().toStdString() + ": not a local file");
            continue;
        }
        // "--" first: whatever the URI, it is never taken for an option.
        const StartRequest one = readStartArguments({"--", url.toEncoded().toStdString()}, {});
        // Each URL's result is appended as it comes, so files and skipped reasons keep the drop's
        // order.
        dropped.files.insert(dropped.files.end(), one.files.begin(), one.files.end());
        dropped.skipped.insert(dropped.skipped.end(), one.skipped.begin(), one.skipped.end());
    }
    return dropped;
}

bool acceptAsCopy(QDropEvent &event, bool taking)
{
    if (!taking || !event.mimeData()->hasUrls() || !(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    // The copy action is set before accepting, so the source sees a copy rather than the action it
    // proposed.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

} // namespace quorvant
