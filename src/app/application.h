// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QApplication;
class QWidget;

namespace quorvant {

// The application title, the caption of every message box and error box: the executable's file
// name (what follows the last "/"), cut at its first ".", with every character after the first
// in lower case. "QUORVANT.BIN" gives "Quorvant", "my.tool" gives "my".
QString titleFromExecutable(const QString &executablePath);

// The title derived at start-up (the application's name until then).
QString applicationTitle();

// Where the top-left corner of a window of `size` goes to centre it on a desktop spanning
// `desktop` (all screens together); a window larger than the desktop starts at its top left.
QPoint centredOnDesktop(const QRect &desktop, const QSize &size);

// Centres `window` on the desktop (all screens together), never off its top or left. Until the
// window is shown the desktop has not told us its frame: one of `classicOuter` serves.
void placeOnDesktop(QWidget &window, QSize classicOuter);

// The window font at a pixel height (11 for the window, 13 for most controls). The layout was
// made for "MS Sans Serif"; where it is missing, a sans-serif face of close widths stands in.
QFont layoutFont(int pixelHeight, bool bold = false);

// Tooltips come after the pointer has rested 500 ms and go after 2500 ms.
inline constexpr int kToolTipDelayMs = 500;
inline constexpr int kToolTipShownMs = 2500;

// Start-up before the main window: the title, MAINICON and the tooltip timing.
void setUpApplication(QApplication &app);

} // namespace quorvant
