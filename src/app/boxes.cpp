#include "boxes.h"

#include "application.h"
#include "sizing/change_notification.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvant {

Box::Box(Kind kind, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind), text_(new QLabel(text, this)), ok_(new QPushButton(tr("OK"), this))
{
    setWindowTitle(applicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setObjectName(kind == Error ? QStringLiteral("errorBox") : QStringLiteral("messageBox"));

    const QScreen *screen = QGuiApplication::primaryScreen();
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the text needs, wrapped only past half the screen's width: left to itself a
    // wrapping label picks a narrow column and breaks a one-line message into several.
    const int limit = screen ? screen->geometry().width() / 2 : 640;
    const QRect needed = text_->fontMetrics().boundingRect(QRect(0, 0, limit, 1 << 20),
                                                          Qt::TextWordWrap, text);
    text_->setFixedWidth(std::min(needed.width() + 1, limit));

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
    Box(Box::Error, QString::fromStdString(ErrorBoxText(message)), QApplication::activeWindow())
        .run();
}

} // namespace quorvant
