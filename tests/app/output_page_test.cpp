// SPDX-License-Identifier: GPL-3.0-or-later
// The "Output" page: its choices reach the run, are remembered across starts, and can be put
// back to the defaults; its example names the first photo's output as the pattern is typed.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/remembered_settings.h"
#include "gui_support.h"
#include "resize/resize_image.h"
#include "resize/scaler.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvant {
namespace {

class OutputPageTest : public ::testing::Test, public test::WindowFixture
{
protected:
    void showOutputPage()
    {
        auto *tabs = form->pcControls->findChild<QTabBar *>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_EQ(form->pcControls->currentWidget(), form->tsOutput);
    }
    void showSizePage()
    {
        auto *tabs = form->pcControls->findChild<QTabBar *>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    }

    // The keys a user presses: the box takes the focus, then the keys go to it.
    static void typeInto(QWidget *input, const QString &text)
    {
        input->setFocus();
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(input, text);
    }
    static void chooseItem(QComboBox *box, int index)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    static void tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, {8, 10}); }

    // The page's state as one line, to compare before and after a restart.
    std::string pageState() const
    {
        return std::to_string(form->chkFit->isChecked()) +
               std::to_string(form->chkNeverEnlarge->isChecked()) + " s" +
               std::to_string(form->cbScaling->currentIndex()) + " q" +
               std::to_string(form->spnQuality->value()) + " m" +
               std::to_string(form->cbMetadata->currentIndex()) + " d" +
               std::to_string(form->chkKeepDates->isChecked()) + " n" +
               std::to_string(form->cbNames->currentIndex()) + " '" +
               form->edtNamePattern->text().toStdString() + "' e" +
               std::to_string(form->cbExisting->currentIndex()) + " l" +
               std::to_string(form->chkSizeLimit->isChecked()) + " " +
               std::to_string(form->spnSizeLimit->value());
    }

    void run()
    {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        ASSERT_TRUE(waitForRunEnd());
    }

    test::TempDir sources, destination;
};

constexpr const char *kDefaults = "00 s0 q90 m0 d0 n0 '{name}-small.{ext}' e0 l0 500";

// Every choice made with the keyboard and the mouse is there after a restart; "Restore
// defaults" puts the page back as it first was, and that too is remembered.
TEST_F(OutputPageTest, ChoicesSurviveARestartAndDefaultsComeBack)
{
    EXPECT_EQ(pageState(), kDefaults);
    EXPECT_FALSE(form->edtNamePattern->isEnabled());
    EXPECT_FALSE(form->spnSizeLimit->isEnabled());
    showOutputPage();
    tick(form->chkFit);
    tick(form->chkNeverEnlarge);
    chooseItem(form->cbScaling, 1);
    typeInto(form->spnQuality, "75");
    chooseItem(form->cbMetadata, 1);
    tick(form->chkKeepDates);
    chooseItem(form->cbNames, 1);
    EXPECT_TRUE(form->edtNamePattern->isEnabled());
    typeInto(form->edtNamePattern, "{n}-{name}.jpg");
    chooseItem(form->cbExisting, 2);
    tick(form->chkSizeLimit);
    EXPECT_TRUE(form->spnSizeLimit->isEnabled());
    typeInto(form->spnSizeLimit, "250");
    const std::string chosen = "11 s1 q75 m1 d1 n1 '{n}-{name}.jpg' e2 l1 250";
    EXPECT_EQ(pageState(), chosen);

    freshWindow();
    EXPECT_EQ(pageState(), chosen);
    EXPECT_TRUE(form->edtNamePattern->isEnabled());
    // The Size page starts as it always did.
    EXPECT_EQ(form->pcControls->currentWidget(), form->tsSize);
    EXPECT_EQ(sizes(), "0 0 | 100 100 | 0 0");

    showOutputPage();
    QTest::mouseClick(form->btnRestoreDefaults, Qt::LeftButton);
    EXPECT_EQ(pageState(), kDefaults);
    EXPECT_FALSE(form->edtNamePattern->isEnabled());
    freshWindow();
    EXPECT_EQ(pageState(), kDefaults);
}

// The page's group of the remembered settings, one "key=value" a line, in key order.
std::string storedChoices()
{
    const auto settings = rememberedSettings();
    settings->beginGroup(QStringLiteral("output"));
    QStringList keys = settings->childKeys();
    keys.sort();
    std::string text;
    for (const QString &key : keys)
        text += key.toStdString() + "=" + settings->value(key).toString().toStdString() + "\n";
    return text;
}

void storeChoices(const std::vector<std::pair<const char *, const char *>> &values)
{
    const auto settings = rememberedSettings();
    for (const auto &[key, value] : values)
        settings->setValue(QLatin1String(key), QLatin1String(value));
}

// What an earlier start kept, under the keys the window has always used, comes back; values a
// hand-edited file spoils fall back (a list to its first item, a number into its range). A
// change writes every choice back under the same keys.
TEST_F(OutputPageTest, RememberedChoicesKeepTheirKeysAndValues)
{
    storeChoices({{"output/fit", "true"},
                  {"output/neverEnlarge", "true"},
                  {"output/scaling", "1"},
                  {"output/quality", "75"},
                  {"output/metadata", "2"},
                  {"output/keepDates", "true"},
                  {"output/names", "1"},
                  {"output/pattern", "{n}-{name}.jpg"},
                  {"output/existing", "1"},
                  {"output/sizeLimit", "true"},
                  {"output/sizeLimitKb", "250"}});
    freshWindow();
    EXPECT_EQ(pageState(), "11 s1 q75 m2 d1 n1 '{n}-{name}.jpg' e1 l1 250");

    showOutputPage();
    tick(form->chkKeepDates);
    EXPECT_EQ(storedChoices(), "existing=1\n"
                               "fit=true\n"
                               "keepDates=false\n"
                               "metadata=2\n"
                               "names=1\n"
                               "neverEnlarge=true\n"
                               "pattern={n}-{name}.jpg\n"
                               "quality=75\n"
                               "scaling=1\n"
                               "sizeLimit=true\n"
                               "sizeLimitKb=250\n");

    storeChoices({{"output/scaling", "7"},
                  {"output/quality", "0"},
                  {"output/metadata", "some"},
                  {"output/names", "-1"},
                  {"output/existing", ""},
                  {"output/sizeLimitKb", "99999999"}});
    freshWindow();
    EXPECT_EQ(pageState(), "11 s0 q1 m0 d0 n0 '{n}-{name}.jpg' e0 l1 1000000");
}

// The scaling list is the engine's scalers, in the order of their table, each by its label,
// and each item makes the run use its own.
TEST_F(OutputPageTest, TheScalingListOffersEveryScalerOfTheEngine)
{
    const auto scalers = scalerRows();
    ASSERT_EQ(form->cbScaling->count(), static_cast<int>(scalers.size()));
    const std::string photo = test::writePhoto(sources, "p.jpg", 64, 48);
    selectFile(photo);
    form->seNewWidthPer->setText("33"); // 22 x 16: every scaler has work to do
    ASSERT_EQ(sizes(), "64 48 | 33 33 | 22 16");
    showOutputPage();
    desk.folder = destination.path();
    std::vector<test::Bytes> outputs;
    for (std::size_t i = 0; i < scalers.size(); ++i) {
        SCOPED_TRACE(scalers[i].word);
        EXPECT_EQ(form->cbScaling->itemText(static_cast<int>(i)).toStdString(), scalers[i].label);
        chooseItem(form->cbScaling, static_cast<int>(i));
        run();
        const std::string plain = sources.file("plain.jpg");
        resizePhoto(photo, plain, TargetRule::exact(22, 16), {.filter = scalers[i].filter});
        outputs.push_back(test::readFile(destination.file("p.jpg")));
        EXPECT_EQ(outputs.back(), test::readFile(plain));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(outputs[i], outputs[j]) << scalers[i].word << " and " << scalers[j].word;
    }
}

// The folder a photo was last chosen from and the last destination are where the dialogs open
// after a restart.
TEST_F(OutputPageTest, LastPhotoAndDestinationAreRemembered)
{
    const std::string photo = test::writePhoto(sources, "p.jpg", 16, 12);
    selectFile(photo);
    desk.folder = destination.path();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd());

    freshWindow();
    desk.browseStarts.clear();
    selectFiles(std::nullopt);
    ASSERT_FALSE(desk.fileRequests.empty());
    EXPECT_EQ(desk.fileRequests.back().fileName, photo);
    desk.folder.clear(); // cancelled
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(desk.browseStarts.size(), 1u);
    EXPECT_EQ(desk.browseStarts[0], destination.path());
}

// A portrait and a landscape in one Pixel-mode batch, fitted within the box: each keeps its
// shape, as --fit sizes them; "never enlarge" keeps a small photo at its own size.
TEST_F(OutputPageTest, FitSizesEachPhotoOfAPixelBatchWithinTheBox)
{
    const std::string wide = test::writePhoto(sources, "wide.jpg", 80, 40);
    const std::string tall = test::writePhoto(sources, "tall.jpg", 40, 80);
    const std::string small = test::writePhoto(sources, "small.jpg", 10, 6);
    selectFiles(std::vector<std::string>{wide, tall, small});
    test::chooseItem(form->rgSizeOption, 1);
    if (form->btnAspectPix->isChecked())
        QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
    form->edtNewWidth->setText("30");
    form->edtNewHeight->setText("20");
    showOutputPage();
    tick(form->chkFit);
    desk.folder = destination.path();
    run();
    EXPECT_EQ(test::sizeOf(destination.file("wide.jpg")), (test::PictureSize{30, 15}));
    EXPECT_EQ(test::sizeOf(destination.file("tall.jpg")), (test::PictureSize{10, 20}));
    EXPECT_EQ(test::sizeOf(destination.file("small.jpg")), (test::PictureSize{30, 18}));

    tick(form->chkNeverEnlarge);
    run();
    EXPECT_EQ(test::sizeOf(destination.file("wide.jpg")), (test::PictureSize{30, 15}));
    EXPECT_EQ(test::sizeOf(destination.file("small.jpg")), (test::PictureSize{10, 6}));
}

// Scaling, quality, names, existing files, dates and the size limit reach the run as chosen.
TEST_F(OutputPageTest, ChoicesReachTheRun)
{
    const std::string photo = test::writePhoto(sources, "p.jpg", 64, 48);
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    selectFile(photo);
    showOutputPage();
    chooseItem(form->cbNames, 1);
    typeInto(form->edtNamePattern, "{name}-{width}.{ext}");
    EXPECT_EQ(form->lblNameExample->text(), "Example: p-64.jpg");
    chooseItem(form->cbExisting, 2);
    tick(form->chkKeepDates);
    typeInto(form->spnQuality, "40");
    chooseItem(form->cbScaling, 1);
    desk.folder = destination.path();
    run();
    run();
    EXPECT_EQ(destination.entries(), (std::vector<std::string>{"p-64 (1).jpg", "p-64.jpg"}));
    const std::string plain = sources.file("plain.jpg");
    resizePhoto(photo, plain, TargetRule::exact(64, 48),
                {.quality = 40, .filter = ScalingFilter::Lanczos});
    EXPECT_EQ(test::readFile(destination.file("p-64.jpg")), test::readFile(plain));
    struct stat st;
    ASSERT_EQ(::stat(destination.file("p-64.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'100'000'000);

    tick(form->chkSizeLimit);
    typeInto(form->spnSizeLimit, "1");
    chooseItem(form->cbExisting, 0);
    run();
    EXPECT_LE(test::readFile(destination.file("p-64.jpg")).size(), 1000u);
}

// A pattern that cannot name a file is shown in place of the example, and Resize says so
// before it asks for a folder.
TEST_F(OutputPageTest, APatternThatCannotNameAFileIsRefusedBeforeTheRun)
{
    selectFile(test::writePhoto(sources, "p.jpg", 16, 12));
    showOutputPage();
    chooseItem(form->cbNames, 1);
    typeInto(form->edtNamePattern, "out/{name}.jpg");
    EXPECT_EQ(form->lblNameExample->text().toStdString(),
              "a name pattern names a file, not a folder: no \"/\" in 'out/{name}.jpg'");
    desk.log.clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(desk.log, (std::vector<std::string>{"error: a name pattern names a file, not a "
                                                  "folder: no \"/\" in 'out/{name}.jpg'"}));
    EXPECT_TRUE(destination.entries().empty());
}

// Tab runs through every input of the page, each of which a screen reader can name.
TEST_F(OutputPageTest, EveryInputIsReachedByTabAndNamed)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    showOutputPage();
    tick(form->chkSizeLimit);
    chooseItem(form->cbNames, 1);
    std::vector<QWidget *> inputs = {
        form->chkFit,     form->chkNeverEnlarge, form->cbScaling,    form->spnQuality,
        form->cbMetadata, form->chkKeepDates,    form->cbNames,      form->edtNamePattern,
        form->cbExisting, form->chkSizeLimit,    form->spnSizeLimit, form->btnRestoreDefaults};
    std::vector<QWidget *> reached;
    form->chkFit->setFocus();
    for (std::size_t i = 0; i < 40 && reached.size() < inputs.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (std::find(inputs.begin(), inputs.end(), focus) != inputs.end() &&
            std::find(reached.begin(), reached.end(), focus) == reached.end())
            reached.push_back(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, inputs);
    for (QWidget *input : inputs) {
        const QString name = QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << input->objectName().toStdString();
    }
}

} // namespace
} // namespace quorvant
