// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"
#include "app/main_form.h"

#include "gui_support.h"
#include "sizing/size_inputs.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

TEST(ApplicationTitle, FileNameCutAtTheFirstPeriodWithTheRestInLowerCase)
{
    const struct
    {
        const char *path;
        const char *title;
    } cases[] = {
        {"/usr/bin/quorvant", "quorvant"},
        {"/opt/QUORVANT.BIN", "Quorvant"}, // all capitals: only the first stays
        {"/home/me/my.tool.exe", "my"},    // cut at the first period
        {"/home/me/MyTool", "Mytool"},
        {"quorvant", "quorvant"},              // no folder at all
        {"/a.b/Tool", "Tool"},                 // periods in folders do not count
        {"/x/back\\slash.run", "back\\slash"}, // "\" is an ordinary character here
        {"/x/ÄRGER", "Ärger"},
        {"/x/.hidden", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titleFromExecutable(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
}

TEST(Placement, CentredOnTheWholeDesktopNeverOffItsTopOrLeft)
{
    const QSize window(792, 524);
    const struct
    {
        QRect desktop;
        QPoint at;
    } cases[] = {
        {{0, 0, 1920, 1080}, {564, 278}},
        {{0, 0, 1921, 1081}, {564, 278}},  // halves cut off
        {{0, 0, 3840, 1080}, {1524, 278}}, // two screens side by side
        {{0, 0, 640, 480}, {0, 0}},        // smaller than the window: top left
        {{0, 0, 800, 400}, {4, 0}},
        {{-1920, 0, 3840, 1080}, {-396, 278}}, // a screen left of the primary one
    };
    for (const auto &c : cases)
        EXPECT_EQ(centredOnDesktop(c.desktop, window), c.at)
            << c.desktop.x() << "," << c.desktop.width();
}

TEST(Fonts, LayoutFontsKeepTheirPixelHeights)
{
    for (const int px : {11, 13}) {
        const QFont font = layoutFont(px);
        EXPECT_EQ(font.pixelSize(), px);
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
        EXPECT_EQ(font.families().front(), "MS Sans Serif");
    }
    EXPECT_TRUE(layoutFont(11, true).bold());
}

class NoBoxes : public Reporter, public ScreenCursor
{
public:
    void showMessage(const std::string &) override {}
    void showError(const std::string &) override {}
    void showBusy() override {}
    void showDefault() override {}
};

TEST(StartUp, TitleIconAndToolTipTiming)
{
    setUpApplication(*qApp);
    EXPECT_EQ(applicationTitle(), titleFromExecutable(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);

    // The window is centred from its laid-out outer size until the desktop knows its frame.
    NoBoxes none;
    WindowServices services;
    services.boxes = &none;
    services.cursor = &none;
    TMainForm form(services);
    form.placeOnDesktop();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(form.pos(), centredOnDesktop(desktop, {792, 524}));
}

} // namespace
} // namespace quorvant
