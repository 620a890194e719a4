// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control tree against the layout it was made from.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/gauge.h"
#include "app/main_form_layout.h"
#include "gui_support.h"
#include "pictures/picture_view.h"
#include "selection/scroll_box.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

// The parent as the layout names it: a tab page belongs to its page control.
QString layoutParent(const QWidget *w)
{
    // In Qt a tab page sits inside the QTabWidget's inner stacked widget. So a widget whose
    // grandparent is a QTabWidget is a page, and it is reported under the page control's name. A
    // widget without a parent gives an empty name.
    const QWidget *parent = w->parentWidget();
    if (parent && qobject_cast<const QTabWidget *>(parent->parentWidget()))
        return parent->parentWidget()->objectName();
    return parent ? parent->objectName() : QString();
}

// Returns the text that a layout row records. Buttons, labels and line edits give their text.
// Combo boxes and radio groups join their items with '|'. Bevel panels give their caption, and the
// gauge gives, for example, "40%". A tab page gives its tab's text. Anything else gives an empty
// string.
QString textOf(const QWidget *w)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items.join('|');
    }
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
    // Only tab pages get this far with a QTabWidget as grandparent. indexOf takes a non-const
    // pointer, hence the cast.
    if (const auto *pages = qobject_cast<const QTabWidget *>(w->parentWidget()->parentWidget()))
        return pages->tabText(pages->indexOf(const_cast<QWidget *>(w)));
    return {};
}

class Layout : public ::testing::Test, public test::WindowFixture
{
protected:
    // Searches every descendant of the window by object name and returns null when none matches.
    QWidget *find(const char *name) const
    {
        return form->findChild<QWidget *>(QLatin1String(name));
    }
};

TEST_F(Layout, EveryControlStandsAsItsRowOfTheLayoutSays)
{
    // Each row is checked against its widget in turn: parent, place, text, font, enabled state,
    // visibility, accessible name and tooltip.
    for (const ControlEntry &row : mainFormLayout()) {
        SCOPED_TRACE(row.name);
        QWidget *w = find(row.name);
        ASSERT_NE(w, nullptr);
        // A page and its controls take their places once the page is shown.
        for (QWidget *page : {form->tsSize, form->tsOutput}) {
            // A page that was never current may not have its final geometry yet. Showing the page
            // that holds the control first makes its place comparable.
            if (page == w || page->isAncestorOf(w))
                form->pcControls->setCurrentWidget(page);
        }
        EXPECT_EQ(layoutParent(w), row.parent.name);
        if (row.kind == ControlKind::Label || row.kind == ControlKind::LinkLabel) {
            EXPECT_EQ(w->pos(), row.bounds.topLeft());
            // It sizes itself to its text, within a few pixels of the place laid out for it
            // (the author's name has a width of its own).
            EXPECT_EQ(w->size(), textOf(w).isEmpty() ? w->size() : w->sizeHint());
            if (row.kind == ControlKind::Label) {
                // Only plain labels are held to the laid-out width. A link label's width is not
                // checked here.
                EXPECT_NEAR(w->width(), row.bounds.width(), 6);
            }
            EXPECT_NEAR(w->height(), row.bounds.height(), 3);
        } else if (row.kind == ControlKind::TabPage) {
            // A tab page's parent is the page control's inner stack, so the page covers that whole
            // area.
            EXPECT_EQ(w->geometry(), w->parentWidget()->rect()); // fills the page area
        } else {
            EXPECT_EQ(w->geometry(), row.bounds);
        }
        EXPECT_EQ(textOf(w).toStdString(), row.text);
        // A zero font size in the row means the font is not checked.
        if (row.font) {
            EXPECT_EQ(w->font().pixelSize(), row.font);
            EXPECT_EQ(w->font().bold(), row.bold);
        }
        EXPECT_EQ(ownEnabled(w), row.enabled);
        EXPECT_TRUE(w->isVisibleTo(form.get()));
        EXPECT_EQ(w->accessibleName().toStdString(), row.accessibleName);
        // A button with a key names the key in its tooltip instead (see the keyboard tests).
        if (!*row.shortcut) {
            EXPECT_EQ(w->toolTip().toStdString(), row.hint);
        }
    }
}

TEST_F(Layout, SiblingsDoNotRunIntoEachOtherAndStayWithinTheirParent)
{
    const auto layout = mainFormLayout();
    // Each page takes its place in the page control once it has been shown.
    form->pcControls->setCurrentWidget(form->tsOutput);
    form->pcControls->setCurrentWidget(form->tsSize);
    for (const ControlEntry &a : layout) {
        QWidget *w = find(a.name);
        // Every control, pages included, must lie wholly inside its parent's rectangle.
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << a.name;
        // The pages share the page area, one shown at a time.
        if (a.kind == ControlKind::TabPage)
            continue;
        // The preview and the thumbnails share the image area on purpose.
        if (QLatin1String(a.parent.name) == "pnlImg")
            continue;
        for (const ControlEntry &b : layout) {
            // Comparing addresses in the same layout vector checks each pair once and never a
            // control against itself. Only siblings under the same parent are compared.
            if (&a >= &b || QLatin1String(a.parent.name) != QLatin1String(b.parent.name))
                continue;
            EXPECT_FALSE(w->geometry().intersects(find(b.name)->geometry()))
                << a.name << " and " << b.name;
        }
    }
    // Texts in the stand-in face still fit the places laid out for them.
    for (const char *name : {"btnSingleOpen", "btnMultiOpen", "Button1", "Button2"}) {
        // These four names are buttons. A size hint no wider than the button means the caption is
        // not clipped.
        auto *button = static_cast<QAbstractButton *>(find(name));
        EXPECT_LE(button->sizeHint().width(), button->width()) << name;
    }
}

TEST_F(Layout, ThePanelsOfTheSizePageStackFromTheTopWithoutGaps)
{
    std::vector<QRect> panels;
    for (const ControlEntry &row : mainFormLayout()) {
        // The rows under tsSize are taken in layout order, which must be their order from top to
        // bottom.
        if (QLatin1String(row.parent.name) == "tsSize")
            panels.push_back(find(row.name)->geometry());
    }
    ASSERT_EQ(panels.size(), 4u);
    int top = 0;
    for (const QRect &panel : panels) {
        EXPECT_EQ(panel.top(), top);
        EXPECT_EQ(panel.left(), 0);
        EXPECT_EQ(panel.width(), 272);
        // QRect's bottom is top + height - 1, so bottom + 1 is where the next panel must begin. A
        // gap or an overlap fails the top check.
        top = panel.bottom() + 1;
    }
    // The four panel heights add up to 254, and the page must be at least that tall to show them
    // all.
    EXPECT_EQ(top, 254);
    EXPECT_GE(form->tsSize->height(), top);
}

TEST_F(Layout, TheWindowItsPageAndItsStartingState)
{
    EXPECT_EQ(form->objectName(), "MainForm");
    EXPECT_EQ(form->windowTitle(), "Quorvant");
    EXPECT_EQ(form->size(), QSize(TMainForm::kClientWidth, TMainForm::kClientHeight));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_FALSE(form->font().bold());

    // There are two pages, size first and output second, and the size page is current at start.
    EXPECT_EQ(form->pcControls->count(), 2);
    EXPECT_EQ(form->pcControls->widget(0), form->tsSize);
    EXPECT_EQ(form->pcControls->widget(1), form->tsOutput);
    EXPECT_EQ(form->pcControls->currentWidget(), form->tsSize);
    EXPECT_GE(form->tsSize->width(), 272);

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
    // The filters are static and in order: every supported picture extension first, then JPEG
    // alone.
    EXPECT_EQ(FileOpenDialog::filters(),
              (std::vector<FileFilter>{{"Pictures",
                                        {"*.jpg", "*.jpe", "*.jpeg", "*.heic", "*.heif", "*.hif",
                                         "*.avif", "*.png", "*.webp"}},
                                       {"Jpeg", {"*.jpg", "*.jpe", "*.jpeg"}}}));
    EXPECT_FALSE(form->isRunning());
    EXPECT_EQ(form->selection().ThumbCount(), 0);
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
    const auto layout = mainFormLayout();
    std::vector<QRect> before;
    for (const ControlEntry &row : layout)
        before.push_back(find(row.name)->geometry());
    // One size is larger and one smaller than the window's own. After pending events are handled,
    // every control must still have its starting geometry, so nothing moves or stretches with the
    // window.
    for (const QSize size : {QSize(1200, 900), QSize(300, 200)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < layout.size(); ++i)
            EXPECT_EQ(find(layout[i].name)->geometry(), before[i]) << layout[i].name;
    }
}

// Tab from the page's tab onwards, collecting who gets the focus until it comes round.
std::vector<QWidget *> focusRound(TMainForm &form)
{
    QWidget *tab = form.pcControls->findChild<QTabBar *>();
    // The focus starts on the tab bar with a tab reason. The round records each widget that
    // receives the focus after a Tab.
    tab->setFocus(Qt::TabFocusReason);
    std::vector<QWidget *> round{QApplication::focusWidget()};
    // At most 12 presses, so a focus chain that never returns to its start still ends with a list
    // that will fail the comparison.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop stops before adding the first widget again, so each widget in the round is
        // listed once.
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
    // The pixel lock starts checked, and this click unlocks it. In the test's expectation both
    // pixel edits then take the focus.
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
    // Reads the name that a screen reader would get from Qt's accessibility interface for the
    // widget.
    const auto name = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
    };
    // Inputs without a caption of their own carry a name; the others speak their caption.
    for (QWidget *input : std::initializer_list<QWidget *>{
             form->edtNewWidth, form->edtNewHeight, form->seNewWidthPer, form->seNewHeightPer,
             form->btnAspectMain, form->btnAspectPix, form->ggProgress})
        EXPECT_FALSE(name(input).empty()) << input->objectName().toStdString();
    EXPECT_EQ(name(form->Button1), "Resize");
    EXPECT_EQ(name(form->lblOrigWidth), "Width");

    // The gauge reports itself as a progress bar whose value interface follows setProgress. 2 of 5
    // is read as 40 %.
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
    // The release happens at (-5, -5), outside the label, so no second link is logged.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(desk.log.size(), 1u);
}

} // namespace
} // namespace quorvant
