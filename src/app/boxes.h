// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sizing/size_inputs.h"

#include <QDialog>
#include <QTextEdit>

#include <memory>

class QLabel;
class QPushButton;

namespace quorvant {

// A box's text: plain, selectable for copying, as wide as it needs up to `maxWidth` and as high
// as its lines. Lines break between words, and inside a word (a long path) only where the word
// alone is wider than the box: a label would let it run past the box's edge, cut off.
class BoxText : public QTextEdit
{
    Q_OBJECT

public:
    BoxText(const QString &text, int maxWidth, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
};

// The message box and the error box: caption the application title, the text word-wrapped to
// at most half the screen's width, one OK button that both Enter and Escape press, centred on
// the screen, modal for the whole application. The error box shows the stop icon.
class Box : public QDialog
{
    Q_OBJECT

public:
    enum Kind { Message, Error };
    Box(Kind kind, const QString &text, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    BoxText *textView() const { return text_; }
    QLabel *iconLabel() const { return icon_; }
    QPushButton *okButton() const { return ok_; }

    // Shows the box and returns when the user has closed it.
    void run();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Kind kind_;
    QLabel *icon_ = nullptr;
    BoxText *text_;
    QPushButton *ok_;
};

// The boxes as the program's handlers use them.
class DialogBoxes : public Reporter
{
public:
    void showMessage(const std::string &text) override;
    // Adds the closing "." where it is due.
    void showError(const std::string &message) override;
};

} // namespace quorvant
