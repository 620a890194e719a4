#pragma once

#include "sizing/size_inputs.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace quorvant {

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
    QLabel *textLabel() const { return text_; }
    QLabel *iconLabel() const { return icon_; }
    QPushButton *okButton() const { return ok_; }

    // Shows the box and returns when the user has closed it.
    void run();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Kind kind_;
    QLabel *icon_ = nullptr;
    QLabel *text_;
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
