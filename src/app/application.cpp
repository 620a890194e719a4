// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "pictures.h"

#include "about/about.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace quorvant {
namespace {

class ToolTipTimingStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kToolTipDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt keeps a tooltip up for a time that grows with its text; ours go after a fixed time.
class ToolTipTiming : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, kToolTipShownMs);
        return true;
    }
};

QString &title()
{
    static QString derived;
    return derived;
}

} // namespace

QString titleFromExecutable(const QString &executablePath)
{
    QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle()
{
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}

QPoint centredOnDesktop(const QRect &desktop, const QSize &size)
{
    return desktop.topLeft() + QPoint(std::max(0, (desktop.width() - size.width()) / 2),
                                      std::max(0, (desktop.height() - size.height()) / 2));
}

void placeOnDesktop(QWidget &window, QSize classicOuter)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QSize outer = window.frameGeometry().size();
    if (outer == window.size())
        outer = classicOuter;
    window.move(centredOnDesktop(screen->virtualGeometry(), outer));
}

QFont layoutFont(int pixelHeight, bool bold)
{
    QFont font;
    // Liberation Sans and Nimbus Sans have Arial's and Helvetica's widths, which come closest
    // to MS Sans Serif's: the texts fit the places laid out for them.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void setUpApplication(QApplication &app)
{
    title() = titleFromExecutable(QCoreApplication::applicationFilePath());
    QCoreApplication::setApplicationName(title());
    QApplication::setWindowIcon(mainIcon());
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kApplicationId));
    QApplication::setStyle(new ToolTipTimingStyle);
    app.installEventFilter(new ToolTipTiming(&app));
}

} // namespace quorvant
