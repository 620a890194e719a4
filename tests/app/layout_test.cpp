// The main window's control tree against the layout it was made from.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/gauge.h"
#include "gui_support.h"
#include "selection/picture_view.h"
#include "selection/scroll_box.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

// The parent as the layout names it: a tab page belongs to its page control.
QString layoutParent(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (parent && qobject_cast<const QTabWidget *>(parent->parentWidget()))
        return parent->parentWidget()->objectName();
    return parent ? parent->objectName() : QString();
}

QString textOf(const QWidget *w)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *p = qobject_cast<const BevelPanel *>(w))
        return p->caption();
    if (const auto *g = qobject_cast<const Gauge *>(w))
        return QString::number(g->percentDone()) + "%";
    if (const auto *r = qobject_cast<const RadioGroup *>(w)) {
        QStringList items;
        for (int i = 0; i < r->count(); ++i)
            items << r->button(i)->text();
        return items.join('|');
    }
    return {};
}

struct Row
{
    const char *name;
    const char *parent;
    QRect bounds; // a label's size is that of its text: only its place is fixed
    const char *text;
    int font; // pixel height; 0 where the parent's is used
    bool bold;
    bool enabled; // by itself, whatever its parent
};

constexpr bool kOn = true, kOff = false;

const Row kLayout[] = {
    {"btnSingleOpen", "MainForm", {16, 8, 95, 27}, "Select File ...", 13, false, kOn},
    {"btnMultiOpen", "MainForm", {128, 8, 153, 27}, "Select Multiple Files ...", 13, false, kOn},
    {"lblFile", "MainForm", {294, 13, 3, 16}, "", 13, false, kOn},
    {"pnlImg", "MainForm", {10, 40, 473, 441}, "ddddd", 11, false, kOn},
    {"imgSingle", "pnlImg", {0, 0, 473, 441}, "", 0, false, kOn},
    {"scbThumb", "pnlImg", {2, 2, 469, 437}, "", 0, false, kOn},
    {"pnlControl", "MainForm", {496, 48, 280, 369}, "", 11, false, kOn},
    {"pcControls", "pnlControl", {0, 0, 280, 297}, "", 13, false, kOn},
    {"pnlOrigDim", "tsSize", {0, 0, 272, 71}, "", 0, false, kOn},
    {"lblorigdim", "pnlOrigDim", {17, 23, 70, 32}, "   Original \nDimension :", 13, false, kOn},
    {"lblOrigWidth", "pnlOrigDim", {115, 15, 34, 16}, "Width", 13, false, kOn},
    {"lblOrigWidthDim", "pnlOrigDim", {115, 33, 8, 13}, "0", 11, true, kOn},
    {"lblOrigX", "pnlOrigDim", {173, 31, 10, 16}, "X", 13, true, kOn},
    {"lblOrigHeight", "pnlOrigDim", {216, 15, 39, 16}, "Height", 13, false, kOn},
    {"lblOrigHeightDim", "pnlOrigDim", {215, 33, 8, 13}, "0", 11, true, kOn},
    {"Panel1", "tsSize", {0, 71, 272, 41}, "", 0, false, kOn},
    {"rgSizeOption", "Panel1", {0, 0, 272, 41}, "Percent|Pixel", 13, false, kOn},
    {"pnlNewDimPer", "tsSize", {0, 112, 272, 71}, "", 0, false, kOn},
    {"lblNewDimPer", "pnlNewDimPer", {15, 24, 70, 32}, "    New\nDimension :", 13, false, kOn},
    {"lblWidthPer", "pnlNewDimPer", {121, 13, 12, 16}, "%", 13, false, kOn},
    {"seNewWidthPer", "pnlNewDimPer", {108, 31, 53, 26}, "100", 13, false, kOn},
    {"btnAspectMain", "pnlNewDimPer", {177, 34, 20, 20}, "", 0, false, kOn},
    {"lblHeightPer", "pnlNewDimPer", {228, 13, 12, 16}, "%", 13, false, kOn},
    {"seNewHeightPer", "pnlNewDimPer", {213, 31, 53, 26}, "100", 13, false, kOff},
    {"pnlNewDimPix", "tsSize", {0, 183, 272, 71}, "", 0, false, kOff},
    {"lblNewDimPix", "pnlNewDimPix", {17, 19, 70, 32}, "    Final\nDimension :", 13, false, kOn},
    {"lblNewWidth", "pnlNewDimPix", {115, 19, 34, 16}, "Width", 13, false, kOn},
    {"edtNewWidth", "pnlNewDimPix", {109, 35, 49, 24}, "0", 13, false, kOn},
    {"btnAspectPix", "pnlNewDimPix", {177, 37, 20, 20}, "", 0, false, kOn},
    {"lblNewHeight", "pnlNewDimPix", {216, 19, 39, 16}, "Height", 13, false, kOn},
    {"edtNewHeight", "pnlNewDimPix", {211, 35, 49, 24}, "0", 13, false, kOff},
    {"Button1", "pnlControl", {11, 304, 113, 57}, "Resize", 13, false, kOn},
    {"Button2", "pnlControl", {163, 307, 105, 57}, "Cancel", 13, false, kOn},
    {"ggProgress", "MainForm", {504, 440, 257, 22}, "0%", 11, false, kOn},
    {"lblAbt1", "MainForm", {528, 464, 92, 16}, "Developed by: ", 13, false, kOn},
    // The author's name has a width of its own.
    {"lblAbtlnk", "MainForm", {624, 464, 0, 16}, "Quorvant team", 13, false, kOn},
};

class Layout : public ::testing::Test, public test::WindowFixture
{
protected:
    QWidget *find(const char *name) const
    {
        return form->findChild<QWidget *>(QLatin1String(name));
    }
};

TEST_F(Layout, EveryControlHasItsNameParentPlaceTextFontAndState)
{
    for (const Row &row : kLayout) {
        SCOPED_TRACE(row.name);
        QWidget *w = find(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(layoutParent(w), row.parent);
        if (qobject_cast<QLabel *>(w) && QLatin1String(row.name) != "imgSingle") {
            EXPECT_EQ(w->pos(), row.bounds.topLeft());
            // It sizes itself to its text, within a few pixels of the place laid out for it.
            EXPECT_EQ(w->size(), textOf(w).isEmpty() ? w->size() : w->sizeHint());
            if (row.bounds.width() > 0) {
                EXPECT_NEAR(w->width(), row.bounds.width(), 6);
            }
            EXPECT_NEAR(w->height(), row.bounds.height(), 3);
        } else {
            EXPECT_EQ(w->geometry(), row.bounds);
        }
        EXPECT_EQ(textOf(w).toStdString(), row.text);
        if (row.font) {
            EXPECT_EQ(w->font().pixelSize(), row.font);
            EXPECT_EQ(w->font().bold(), row.bold);
        }
        EXPECT_EQ(ownEnabled(w), row.enabled);
        EXPECT_TRUE(w->isVisibleTo(form.get()));
    }
}

TEST_F(Layout, SiblingsDoNotRunIntoEachOther)
{
    // Texts in the stand-in face still fit the places laid out for them.
    for (const Row &a : kLayout) {
        for (const Row &b : kLayout) {
            if (&a >= &b || QLatin1String(a.parent) != QLatin1String(b.parent) ||
                QLatin1String(a.parent) == "pnlImg")
                continue;
            EXPECT_FALSE(find(a.name)->geometry().intersects(find(b.name)->geometry()))
                << a.name << " and " << b.name;
        }
    }
    for (const char *name : {"btnSingleOpen", "btnMultiOpen", "Button1", "Button2"}) {
        auto *button = static_cast<QAbstractButton *>(find(name));
        EXPECT_LE(button->sizeHint().width(), button->width()) << name;
    }
}

TEST_F(Layout, TheWindowItsPageAndItsStartingState)
{
    EXPECT_EQ(form->objectName(), "MainForm");
    EXPECT_EQ(form->windowTitle(), "Quorvant");
    EXPECT_EQ(form->size(), QSize(TMainForm::kClientWidth, TMainForm::kClientHeight));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_FALSE(form->font().bold());

    EXPECT_EQ(form->pcControls->count(), 1);
    EXPECT_EQ(form->pcControls->widget(0), form->tsSize);
    EXPECT_EQ(form->pcControls->currentWidget(), form->tsSize);
    EXPECT_EQ(form->pcControls->tabText(0), "Size");
    EXPECT_EQ(form->tsSize->geometry(), form->tsSize->parentWidget()->rect()); // fills the page
    EXPECT_GE(form->tsSize->width(), 272);
    EXPECT_GE(form->tsSize->height(), 254); // the four panels stack down to 254

    EXPECT_EQ(form->rgSizeOption->itemIndex(), 0);
    EXPECT_TRUE(form->rgSizeOption->button(0)->isChecked());
    EXPECT_TRUE(form->btnAspectMain->isChecked());
    EXPECT_TRUE(form->btnAspectPix->isChecked());
    EXPECT_TRUE(form->scbThumb->isVisible());
    EXPECT_EQ(form->imgSingle->picture().width(), 0);
    EXPECT_EQ(form->imgSingle->picture().height(), 0);
    EXPECT_EQ(form->ggProgress->minValue(), 0);
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
    EXPECT_EQ(form->ggProgress->progress(), 0);
    EXPECT_STREQ(FileOpenDialog::kFilterName, "Jpeg");
    EXPECT_EQ(FileOpenDialog::filterPatterns(),
              (std::vector<std::string>{"*.jpg", "*.jpe", "*.jpeg"}));
    EXPECT_EQ(form->odFileSelect.fileName(), "");

    EXPECT_EQ(form->CurrentFile, "");
    EXPECT_EQ(form->ThumbCount, 0);
    EXPECT_FALSE(form->MultiMode);
    EXPECT_TRUE(form->FileList.empty());
    EXPECT_TRUE(form->ThumbImages.empty());
    EXPECT_TRUE(form->ThumbPanels.empty());
}

TEST_F(Layout, ButtonsCarryTheirPicturesAndTheLocksTheChainLink)
{
    EXPECT_EQ(form->Button1->iconSize(), QSize(25, 25));
    EXPECT_FALSE(form->Button1->icon().isNull());
    EXPECT_EQ(form->Button2->iconSize(), QSize(24, 24));
    EXPECT_FALSE(form->Button2->icon().isNull());
    for (QAbstractButton *lock : {static_cast<QAbstractButton *>(form->btnAspectMain),
                                  static_cast<QAbstractButton *>(form->btnAspectPix)}) {
        EXPECT_EQ(lock->iconSize(), QSize(12, 17));
        EXPECT_TRUE(lock->text().isEmpty());
        EXPECT_TRUE(lock->isCheckable());
    }
}

TEST_F(Layout, ControlsKeepTheirPlacesWhenTheWindowIsResized)
{
    std::vector<QRect> before;
    for (const Row &row : kLayout)
        before.push_back(find(row.name)->geometry());
    for (const QSize size : {QSize(1200, 900), QSize(300, 200)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < std::size(kLayout); ++i)
            EXPECT_EQ(find(kLayout[i].name)->geometry(), before[i]) << kLayout[i].name;
    }
}

// Tab from the page's tab onwards, collecting who gets the focus until it comes round.
std::vector<QWidget *> focusRound(TMainForm &form)
{
    QWidget *tab = form.pcControls->findChild<QTabBar *>();
    tab->setFocus(Qt::TabFocusReason);
    std::vector<QWidget *> round{QApplication::focusWidget()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == round.front())
            break;
        round.push_back(QApplication::focusWidget());
    }

    return round;
}

TEST_F(Layout, TabVisitsTheEnabledInputsThenTheRadioGroupLast)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget *tab = form->pcControls->findChild<QTabBar *>();
    QWidget *percent = form->rgSizeOption->button(0);
    QWidget *pixel = form->rgSizeOption->button(1);

    // Percent mode, lock on: the width percentage only.
    EXPECT_EQ(focusRound(*form), (std::vector<QWidget *>{tab, form->seNewWidthPer, percent}));

    // Pixel mode, lock off: both pixel edits, then the radio group above them.
    test::chooseItem(form->rgSizeOption, 1);
    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
    EXPECT_EQ(focusRound(*form),
              (std::vector<QWidget *>{tab, form->edtNewWidth, form->edtNewHeight, pixel}));
}

TEST_F(Layout, ButtonsLabelsAndTheGaugeNeverTakeTheFocus)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->btnSingleOpen, form->btnMultiOpen, form->Button1, form->Button2,
             form->btnAspectMain, form->btnAspectPix, form->lblAbtlnk, form->ggProgress,
             form->scbThumb, form->imgSingle})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

TEST_F(Layout, ScreenReadersGetNamesAndTheGaugesValue)
{
    const auto name = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name(form->edtNewWidth), "New width");
    EXPECT_EQ(name(form->edtNewHeight), "New height");
    EXPECT_EQ(name(form->seNewWidthPer), "Width percentage");
    EXPECT_EQ(name(form->seNewHeightPer), "Height percentage");
    EXPECT_EQ(name(form->btnAspectMain), "Lock aspect ratio");
    EXPECT_EQ(name(form->btnAspectPix), "Lock aspect ratio");
    EXPECT_EQ(name(form->Button1), "Resize");
    EXPECT_EQ(name(form->lblOrigWidth), "Width");

    QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(form->ggProgress);
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    ASSERT_NE(gauge->valueInterface(), nullptr);
    form->ggProgress->setMaxValue(5);
    form->ggProgress->setProgress(2);
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 2);
    EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), 5);
    EXPECT_EQ(gauge->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(gauge->text(QAccessible::Value), "40%");
}

TEST_F(Layout, TheCreditLinkOpensAMailLinkAndShowsTheAddress)
{
    QLabel *link = form->lblAbtlnk;
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->toolTip(), "quorvant@example.org");

    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(desk.log, std::vector<std::string>{"link: mailto:quorvant@example.org"});

    // A press that ends outside is no click.
    QTest::mousePress(link, Qt::LeftButton);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(desk.log.size(), 1u);
}

} // namespace
} // namespace quorvant
