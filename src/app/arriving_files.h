// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files that reach the window from outside its own file dialog: named on the command line, or
// dropped on it.

#include "start_arguments.h"

#include <QList>

#include <string>
#include <vector>

class QDropEvent;
class QUrl;

namespace quorvant {

// The error box's text for arguments or dropped items that name no local file, each given as
// "<item>: <reason>": "Not opened: <item>: <reason>.", or one item a line after "Not opened:".
std::string notOpenedMessage(const std::vector<std::string> &notOpened);

// The local files among a drop's URLs, in order, read as the command line reads file URIs (so
// a name that is not UTF-8 keeps its bytes); the rest go to `skipped`.
StartRequest droppedFiles(const QList<QUrl> &urls);

// Takes a drag or a drop of files as a copy and tells its source so: a drop accepted as a move
// tells the source to delete them. Refuses (ignores) anything else, and everything while the
// window is `taking` nothing. True when it was taken.
bool acceptAsCopy(QDropEvent &event, bool taking);

} // namespace quorvant
