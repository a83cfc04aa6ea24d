// The device test's views as drawn: the level meter's bars, the indicator bubble, the verdict
// buttons under the pointer, the report's rows and summary.

#include "DeviceTestFixture.h"

#include "general/views/Storyboard.h"
#include "modules/devicetest/DeviceReportViewController.h"
#include "modules/devicetest/DeviceUX.h"
#include "modules/devicetest/IndicatorView.h"
#include "modules/devicetest/TestingResultView.h"
#include "modules/devicetest/VolumeView.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>

namespace {

// Converted to a format with an alpha channel, so that tests can tell an unpainted pixel from a
// painted one. The widget need not be on the screen.
QImage grab(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Compares red, green and blue separately, each within the tolerance, which absorbs small
// rendering differences. Alpha is not compared; transparent spots need their own check.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(VolumeViewTest, BarsLightInProportionToTheLevel)
{
    struct Case
    {
        int width;
        float progress;
        int bars;
        int lit;
    };
    // One bar starts every 8 pixels, so a width of 200 gives 25. Lit bars are rounded down: half
    // of 25 is 12.5 and lights 12. Widths 204 and 202 leave room for a cut 26th bar, which stays
    // unlit even at full level. Levels of 1.7 and -0.3 draw like 1 and 0.
    const Case cases[] = {
        {200, 0.5f, 25, 12}, {200, 1.0f, 25, 25}, {204, 1.0f, 26, 25}, {202, 1.0f, 26, 25},
        {8, 1.0f, 1, 1},     {200, 1.7f, 25, 25}, {200, -0.3f, 25, 0}, {200, 128.0f / 255.0f, 25, 12},
        {200, 0.0f, 25, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.progress);
        VolumeView view;
        view.resize(c.width, 10);
        view.setProgress(0.9f);
        view.setProgress(c.progress); // a lower level after a higher one redraws lower
        // The value is kept as given, even outside 0 to 1; only the drawing is limited.
        EXPECT_FLOAT_EQ(view.progress(), c.progress);
        EXPECT_EQ(VolumeView::barCount(c.width), c.bars);
        const QImage image = grab(&view);
        int bars = 0, lit = 0;
        for (int i = 0; 8 * i < c.width; ++i) {
            // Samples two pixels into the bar, or its last column when the bar is cut short. At
            // width 202 the last bar starts at 200 and has two columns, so the sample is x = 201
            // and stays inside the image.
            const QColor centre = image.pixelColor(8 * i + std::min(2, c.width - 8 * i - 1), 5);
            if (near(centre, QColor(0xff8278)))
                ++lit, ++bars;
            else if (near(centre, QColor(0xcccccc)))
                ++bars;
        }
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(lit, c.lit);
        // The gaps stay transparent.
        if (c.width >= 8) {
            EXPECT_EQ(image.pixelColor(6, 5).alpha(), 0);
        }
    }
    VolumeView empty;
    empty.resize(0, 10);
    EXPECT_EQ(VolumeView::barCount(0), 0);
}

TEST(IndicatorViewTest, MeasuresItsTitleAndPointsDownFromTheBubble)
{
    // An empty title still takes 14 pixels of width; the height is 40 with or without text.
    EXPECT_EQ(IndicatorView::sizeWith(QString()), QSizeF(14, 40));
    const QSizeF text = IndicatorView::sizeWith("Click to play");
    EXPECT_GT(text.width(), 14);
    EXPECT_EQ(text.height(), 40);

    IndicatorView view;
    view.resize(14, 40);
    // Drawn before a title is set, so the sampled pixels show the bubble and its pointer, not
    // letters.
    const QImage image = grab(&view);
    const QColor coral(0xff8278);
    EXPECT_TRUE(near(image.pixelColor(7, 12), coral)); // the bubble
    EXPECT_TRUE(near(image.pixelColor(7, 38), coral)); // the tip, bottom centre
    EXPECT_EQ(image.pixelColor(1, 38).alpha(), 0);     // beside the tip: nothing
    EXPECT_EQ(image.pixelColor(12, 38).alpha(), 0);
    EXPECT_EQ(image.pixelColor(7, 26).alpha() > 0, true); // the pointer starts at the bubble

    view.setTitle("Click to play");
    // Rounded up, since a hint cut down to whole pixels could clip the end of the text.
    EXPECT_EQ(view.sizeHint().width(), int(std::ceil(IndicatorView::sizeWith("Click to play").width())));
    EXPECT_EQ(view.titleLabel()->text(), "Click to play");
}

TEST(DeviceUXTest, ButtonsFillWithTheirHoverColourUnderThePointer)
{
    struct Case
    {
        const DeviceUX::ButtonSet *set;
        QColor hover;
        QColor normalTitle;
    };
    // The hover fill equals the normal title colour. The title therefore has to turn white under
    // the pointer, or it would vanish into the fill.
    const Case cases[] = {{&DeviceUX::usableButton(), QColor(0xf06450), QColor(0xf06450)},
                          {&DeviceUX::unusableButton(), QColor(0x666666), QColor(0x666666)}};
    for (const Case &c : cases) {
        QWidget host;
        host.resize(300, 100);
        auto *button = new DeviceHoverButton(&host);
        button->setGeometry(50, 20, 180, 50);
        DeviceUX::apply(*c.set, button, "Title");
        host.show();
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), c.normalTitle);
        EXPECT_TRUE(near(button->grab().toImage().pixelColor(90, 25), Qt::white));
        // The handlers are called directly, so the test does not depend on where the real pointer
        // is.
        button->mouseEnterHandle()(button);
        EXPECT_TRUE(near(button->grab().toImage().pixelColor(90, 25), c.hover));
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
        EXPECT_EQ(button->text(), "Title");
        button->mouseExitedHandle()(button);
        EXPECT_TRUE(near(button->grab().toImage().pixelColor(90, 25), Qt::white));
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), c.normalTitle);
        // The border keeps the hover colour.
        EXPECT_EQ(button->borderColor(), c.hover);
    }
}

class ReportTest : public DeviceTestFixture
{};

TEST_F(ReportTest, RowsAndTheOneSummaryLine)
{
    using R = QHash<SegmentItemType, bool>;
    struct Case
    {
        const char *name;
        R results;
        bool success;
    };
    // The summary takes in each entry of the results, the report's own included: a usable speaker
    // with a false report entry counts as a failure. Without any entry there is no failure, so the
    // success line shows.
    const Case cases[] = {
        {"all usable",
         {{SegmentItemType::player, true}, {SegmentItemType::microPhone, true}, {SegmentItemType::camera, true}},
         true},
        {"camera failed",
         {{SegmentItemType::player, true}, {SegmentItemType::microPhone, true}, {SegmentItemType::camera, false}},
         false},
        {"all failed",
         {{SegmentItemType::player, false}, {SegmentItemType::microPhone, false}, {SegmentItemType::camera, false}},
         false},
        {"a false report entry", {{SegmentItemType::player, true}, {SegmentItemType::report, false}}, false},
        {"empty", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DeviceReportViewController> page(DeviceReportViewController::loadFromStoryboard());
        ASSERT_TRUE(page);
        // Set before viewDidLoad, which fills the rows and the summary from the results it finds
        // at that time.
        page->results = c.results;
        page->viewDidLoad();
        // One of the two lines is hidden in each case. isHidden is asked, not isVisible, because
        // the page is never shown and isVisible would be false for both.
        EXPECT_EQ(page->successLabel()->isHidden(), !c.success);
        EXPECT_EQ(page->errorLabel()->isHidden(), c.success);
        for (SegmentItemType t : {SegmentItemType::player, SegmentItemType::microPhone, SegmentItemType::camera}) {
            const QString picture = page->resultView(t)->imageName();
            // Three states: a step without a result keeps an empty picture, which differs from a
            // step answered as unusable.
            const QString expected = !c.results.contains(t) ? QString()
                                     : c.results.value(t)   ? QStringLiteral("device_report_usable")
                                                            : QStringLiteral("device_report_unusable");
            EXPECT_EQ(picture, expected);
        }
        EXPECT_EQ(page->resultView(SegmentItemType::report), nullptr);
    }
}

TEST(TestingResultViewTest, EveryAssignmentShowsItsPicture)
{
    TestingResultView row;
    EXPECT_TRUE(row.imageName().isEmpty());
    row.setUsable(false); // the value it already has
    EXPECT_EQ(row.imageName(), "device_report_unusable");
    row.setUsable(true);
    EXPECT_EQ(row.imageName(), "device_report_usable");
    EXPECT_FALSE(row.resultImageView()->pixmap().isNull());
    row.setTitle("<b>Speaker</b>");
    // Plain text, so that tags in a title appear as typed and are not rendered as bold.
    EXPECT_EQ(row.titleLabel()->textFormat(), Qt::PlainText);
    row.setTitle(QString());
    EXPECT_TRUE(row.titleLabel()->text().isEmpty());
}

} // namespace
