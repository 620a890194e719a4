// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes.h"

#include "application.h"
#include "sizing/change_notification.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvant {
namespace {

// Half the screen's width: the widest a box's text runs before it wraps.
int boxTextLimit()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() / 2 : 640;
}

// A box is an alert to screen readers, and its text is text to be read, not a field to edit:
// Qt would offer a dialog and a read-only editor.
QAccessibleInterface *boxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(Box::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    if (className == QLatin1String(BoxText::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

void describeBoxesToScreenReaders()
{
    static const bool installed = [] {
        QAccessible::installFactory(boxAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

BoxText::BoxText(const QString &text, int maxWidth, QWidget *parent) : QTextEdit(parent)
{
    // Before anything asks for its description: Qt keeps the first one it makes.
    describeBoxesToScreenReaders();
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Drawn on the box's own background and in its text colour, like a label.
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    setPalette(colours);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setPlainText(text);
    setAccessibleName(text);

    // As wide as the longest line, wrapped only past the limit: a one-line message stays one
    // line. Then as high as the lines it wraps into at that width.
    QTextDocument unwrapped;
    unwrapped.setDefaultFont(font());
    unwrapped.setDocumentMargin(0);
    unwrapped.setPlainText(text);
    const int width = std::min(static_cast<int>(std::ceil(unwrapped.idealWidth())), maxWidth);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(width);
    setFixedSize(width, static_cast<int>(std::ceil(document()->size().height())));
}

Box::Box(Kind kind, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind), text_(new BoxText(text, boxTextLimit(), this)),
      ok_(new QPushButton(tr("OK"), this))
{
    describeBoxesToScreenReaders();
    setWindowTitle(applicationTitle());
    setAccessibleDescription(text);
    setWindowModality(Qt::ApplicationModal);
    setObjectName(kind == Error ? QStringLiteral("errorBox") : QStringLiteral("messageBox"));

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    if (kind == Error) {
        icon_ = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size));
        icon_->setAlignment(Qt::AlignTop);
        row->addWidget(icon_);
    }
    row->addWidget(text_, 1);

    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addLayout(row);
    column->addSpacing(8);
    column->addLayout(buttons);
}

void Box::run()
{
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    ok_->setFocus();
    exec();
}

void Box::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Screen readers announce the box like a system alert.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DialogBoxes::showMessage(const std::string &text)
{
    Box(Box::Message, QString::fromStdString(text), QApplication::activeWindow()).run();
}

void DialogBoxes::showError(const std::string &message)
{
    Box(Box::Error, QString::fromStdString(errorBoxText(message)), QApplication::activeWindow())
        .run();
}

} // namespace quorvant
