/*
 * Drives a LearnButton through simulated mouse input in a real window and reads back its images,
 * background colour, selection, log messages and child views. The fixture shows and activates the
 * window before each test, and its make() puts a 46 × 42 button in it. Clicks and pointer moves go
 * to the window rather than to the button, so Qt's own hit testing decides what the button
 * receives. Pixmaps are compared by cache key where the same pixmap must come back, and by sampled
 * pixels where the button has drawn one itself.
 */
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include "ViewsTestSupport.h"
#include "general/utils/Color.h"
#include "general/utils/logger/LogDispatcher.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <QLabel>

namespace {

// The default 20 × 20 is smaller than the 46 × 42 swatch, so a composed image has both image
// pixels and bare highlight to sample.
QPixmap solid(const QColor &color, const QSize &size = QSize(20, 20))
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// The coordinates are device pixels, so a caller with a high-density pixmap scales them by its
// devicePixelRatio() first.
QColor pixel(const QPixmap &pixmap, int x, int y)
{
    return pixmap.toImage().pixelColor(x, y);
}

// Collects the messages the logger writes while it lives.
class LogCapture
{
public:
    // The ring buffer keeps the latest 64 messages and drops older ones beyond that.
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64))
    {
        logdetail::Dispatcher::shared().attach({m_sink});
    }
    // The dispatcher is shared by the whole process, so the sink is taken off again; otherwise
    // messages of later tests would still go to it.
    ~LogCapture() { logdetail::Dispatcher::shared().detach({m_sink}); }

    QStringList messages()
    {
        // Flushing comes before the read so that a message logged just before this call is
        // counted.
        logdetail::Dispatcher::shared().flush();
        QStringList out;
        for (const auto &msg : m_sink->last_raw())
            out << QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
        // Reading does not empty the buffer: each call returns everything since construction, so
        // an unchanged count means nothing new was logged.
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

// Owns the window that the buttons live in. The window is a member, so buttons a test has not
// deleted go with it when the test ends.
class LearnButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 120);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // window that never became active.
        ASSERT_TRUE(viewstest::showActive(window));
    }

    // The window takes ownership through setParent(). A child added to a window that is already
    // visible stays hidden until show() is called, and a hidden button would get no clicks. The
    // position is the same on each call, so a newer button covers the older ones.
    LearnButton *make(const QPixmap &image = {}, const QPixmap &alternate = {})
    {
        auto *button = new LearnButton(image, alternate);
        button->setParent(&window);
        button->setGeometry(60, 40, 46, 42);
        button->show();
        return button;
    }

    // A real press and release in the middle of the button, through the window.
    void clickOn(LearnButton *button)
    {
        // geometry() is in the parent's coordinates, which are the window's because the button is
        // its direct child: for (60, 40, 46, 42) the click lands at (82, 60).
        const QPoint at = button->geometry().center();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    }
    void pointerInto(LearnButton *button)
    {
        // Starting from the corner makes the second move cross the button's edge, so it counts as
        // an entry even if the pointer was already inside.
        QTest::mouseMove(window.windowHandle(), QPoint(2, 2));
        QTest::mouseMove(window.windowHandle(), button->geometry().center());
    }
    void pointerOut() { QTest::mouseMove(window.windowHandle(), QPoint(2, 2)); }

    QWidget window;
};

TEST_F(LearnButtonTest, ImagesFromTheInitialiser)
{
    LearnButton *none = make();
    EXPECT_TRUE(none->highlightImage().isNull());
    EXPECT_TRUE(none->alternateImage().isNull());
    EXPECT_EQ(none->highlightColor(), Color::initWithRgb(0xF06450));

    // An image alone: the pressed image is that image over a 46 × 42 swatch of the highlight.
    LearnButton *single = make(solid(Qt::blue));
    ASSERT_EQ(single->highlightImage().deviceIndependentSize().toSize(), QSize(46, 42));
    const QPixmap &swatch = single->highlightImage();
    // On a display with ratio 2 the swatch is 92 × 84 device pixels, and the logical point (40, 2)
    // is read at (80, 4).
    const qreal r = swatch.devicePixelRatio();
    // The image covers x 0 to 19 and y 22 to 41 of the swatch, so (40, 2) is bare highlight and
    // (5, 35) is image.
    EXPECT_EQ(pixel(swatch, int(40 * r), int(2 * r)), Color::initWithRgb(0xF06450));
    EXPECT_EQ(pixel(swatch, int(5 * r), int(35 * r)), QColor(Qt::blue)); // drawn from the bottom left
    // Equal cache keys mean both getters return the same pixmap, not two that merely look alike.
    EXPECT_EQ(single->alternateImage().cacheKey(), single->highlightImage().cacheKey());

    // No highlight colour: a transparent swatch.
    LearnButton clear(solid(Qt::blue), {}, QColor());
    EXPECT_EQ(pixel(clear.highlightImage(), 40, 2).alpha(), 0);

    QPixmap alternate = solid(Qt::green);
    LearnButton *both = make(solid(Qt::blue), alternate);
    // A given alternate is used as it is, with no swatch composed behind it.
    EXPECT_EQ(both->highlightImage().cacheKey(), alternate.cacheKey());
}

TEST_F(LearnButtonTest, ClicksToggleRunTheHandlerAndLog)
{
    LearnButton *button = make(solid(Qt::blue));
    button->setLogLabel(QStringLiteral("pen"));
    int handled = 0;
    button->addClickWithHandler([&] { ++handled; });
    // Created after the setup, so the list holds only what the clicks log.
    LogCapture log;

    clickOn(button);
    EXPECT_TRUE(button->isSelected());
    clickOn(button);
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(log.messages(), (QStringList{"open pen", "close pen"}));

    // A blocked button neither toggles nor runs nor logs.
    button->setDisableAction(true);
    clickOn(button);
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(handled, 2);
    // The two earlier messages are still in the buffer; a third would mean that the blocked click
    // had logged.
    EXPECT_EQ(log.messages().size(), 2);
}

TEST_F(LearnButtonTest, EmptyLogLabelStillLogs)
{
    LearnButton *button = make();
    // With an empty handler the click must still toggle and log, without trying to call it.
    button->addClickWithHandler({});
    LogCapture log;
    clickOn(button);
    clickOn(button);
    // The space after the verb stays even though no label follows it.
    EXPECT_EQ(log.messages(), (QStringList{"open ", "close "}));
}

TEST_F(LearnButtonTest, HoverStateTable)
{
    const QColor highlight = Color::initWithRgb(0xF06450);
    // One hover scenario: how the button is set up, then whether its background equals the
    // highlight while the pointer is inside and after it has left.
    struct Row
    {
        const char *name;
        bool doubleState;
        bool trackSensor;
        bool disabled;
        int clicksBefore; // 1 leaves it selected
        bool paintedInside;
        bool paintedAfterLeaving;
    };
    const Row rows[] = {
        {"plain", false, true, false, 0, true, false},
        {"plain selected: no highlight on entering", false, true, false, 1, false, false},
        {"two-state selected keeps it", true, true, false, 1, true, true},
        {"no tracking", false, false, false, 0, false, false},
        {"disabled", false, true, true, 0, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LearnButton *button = make(solid(Qt::blue));
        button->setDoubleState(row.doubleState);
        button->setTrackSensor(row.trackSensor);
        button->addClickWithHandler({});
        for (int i = 0; i < row.clicksBefore; ++i)
            clickOn(button);
        // The clicks happened inside the button, so the pointer is taken out first; pointerInto()
        // then starts from outside.
        pointerOut();
        button->setDisableAction(row.disabled);
        pointerInto(button);
        // Comparing two booleans tests both directions. In the "plain selected" row one click
        // selects the button, entering does not paint it, and false == false passes.
        EXPECT_EQ(button->backgroundColor() == highlight, row.paintedInside);
        pointerOut();
        EXPECT_EQ(button->backgroundColor() == highlight, row.paintedAfterLeaving);
        // Each row's button sits at the same place, so the old one is removed before the next
        // row's button takes the pointer.
        delete button;
    }
}

TEST_F(LearnButtonTest, TwoStateDeselectClearsAndRemovesTheAccessory)
{
    LearnButton *button = make(solid(Qt::blue));
    button->setDoubleState(true);
    button->addClickWithHandler({});
    // QPointer becomes null when the label is destroyed, which lets the end of the test ask
    // whether it is still alive.
    QPointer<QWidget> accessory = new QLabel(QStringLiteral("panel"), &window);
    button->setAccessaryView(accessory);
    clickOn(button);
    EXPECT_EQ(button->backgroundColor(), button->highlightColor());
    EXPECT_EQ(accessory->parentWidget(), &window);
    clickOn(button);
    EXPECT_FALSE(button->backgroundColor().isValid());
    ASSERT_TRUE(accessory);
    // Deselecting only detaches the accessory; the check before this one shows that it has not
    // been deleted.
    EXPECT_EQ(accessory->parentWidget(), nullptr);
    // The accessory has no parent by now, so the window would not delete it. It is the button's
    // destruction that must.
    delete button;
    EXPECT_TRUE(accessory.isNull());
}

TEST_F(LearnButtonTest, DisabledImagesAndTheirReturn)
{
    const QPixmap normal = solid(Qt::blue), disabled = solid(Qt::gray);
    LearnButton *button = make(normal);
    button->setDisableImage(disabled);
    button->setDisableAction(true);
    EXPECT_EQ(button->image().cacheKey(), disabled.cacheKey());
    EXPECT_EQ(button->alternateImage().cacheKey(), disabled.cacheKey());
    button->setDisableAction(false);
    EXPECT_EQ(button->image().cacheKey(), normal.cacheKey());
    // Enabling again brings back the composed highlight image as the alternate, not the plain
    // image.
    EXPECT_EQ(button->alternateImage().cacheKey(), button->highlightImage().cacheKey());
}

TEST_F(LearnButtonTest, TipTextModeMovesTheImageIntoAnIconAndKeepsItWhenSetTwice)
{
    const QPixmap normal = solid(Qt::blue), disabled = solid(Qt::gray);
    LearnButton *button = make(normal);
    button->setDisableImage(disabled);
    button->setHasTipText(true);
    auto *icon = qobject_cast<NSImageView *>(ViewStyle::viewWithTag(button, LearnButton::kIconTag));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image().cacheKey(), normal.cacheKey());
    EXPECT_EQ(icon->size(), QSize(46, 42));
    EXPECT_EQ(icon->y(), -8);
    // The image has moved to the icon view; the button keeps none of its own.
    EXPECT_TRUE(button->image().isNull());
    EXPECT_EQ(pixel(button->highlightImage(), 1, 1), Color::initWithRgb(0xF06450));

    // A second time still shows one icon with the image.
    button->setHasTipText(true);
    const auto icons = button->findChildren<NSImageView *>();
    ASSERT_EQ(icons.size(), 1);
    // By the second call the button's own image is already null, so copying it over again would
    // blank the icon.
    EXPECT_EQ(icons.first()->image().cacheKey(), normal.cacheKey());

    button->setTipText(QStringLiteral("Pen"));
    button->setTipText(QStringLiteral("Pen tool"));
    auto *caption = qobject_cast<QLabel *>(ViewStyle::viewWithTag(button, LearnButton::kCaptionTag));
    ASSERT_NE(caption, nullptr);
    // The second text goes into the existing caption; a new label for each call would make this
    // count 2.
    EXPECT_EQ(button->findChildren<QLabel *>().size(), 1);
    EXPECT_EQ(caption->text(), QStringLiteral("Pen tool"));
    EXPECT_EQ(caption->y(), 26);

    button->setDisableAction(true);
    // In this mode the disabled image goes to the icon, while the button's alternate image is
    // emptied.
    EXPECT_EQ(icons.first()->image().cacheKey(), disabled.cacheKey());
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(Qt::gray));
    EXPECT_TRUE(button->alternateImage().isNull());
    button->setDisableAction(false);
    EXPECT_EQ(icons.first()->image().cacheKey(), normal.cacheKey());
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(Qt::white));

    button->setTipText(std::nullopt);
    caption = qobject_cast<QLabel *>(ViewStyle::viewWithTag(button, LearnButton::kCaptionTag));
    // Passing nullopt clears the text but leaves the caption in place, so the lookup by tag still
    // finds a label.
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->text().isEmpty());
}

} // namespace
