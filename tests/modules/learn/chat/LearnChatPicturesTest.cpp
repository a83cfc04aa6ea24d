// Received pictures against the sample service: a real picture fills the thumbnail and opens in
// the viewer; an address that is not http(s), a file that is not a picture and one over the
// loader's cap show the failed mark, and the rows after them still fill.

#include "general/http/HttpTestFixture.h"
#include "general/views/NSImageView.h"
#include "general/views/RemoteImageLoader.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnComingCell.h"

#include <QDir>

#include <gtest/gtest.h>


namespace {

// Loads message pictures and avatars from the sample service and checks what the incoming cell and
// the viewer show for them. A test puts an address in a LearnMessage and hands it to
// fillDataWithData() or openForMessage(), then waits, as loading finishes later. The two report
// failure differently: the cell shows a mark, which is itself an image, while the viewer stays
// empty.
class LearnChatPicturesTest : public HttpTest
{};

TEST_F(LearnChatPicturesTest, ThumbnailsByWhatTheAddressGives)
{
    // The loader is shared by the whole process, so a picture cached earlier could stand in for a
    // real load.
    RemoteImageLoader::shared()->clearCaches();
    // The declared type says picture but the bytes do not, so the outcome must depend on decoding.
    service->addFile("/bad/notes.png", "just some text, no picture", "image/png");
    service->addFile("/bad/huge.png", QByteArray(RemoteImageLoader::kDefaultMaximumBytes + 1024, 'x'), "image/png");
    const QString base = service->baseUrl().toString();
    struct Case
    {
        QString address;
        bool failed;
    };
    const Case cases[] = {
        {base + "/files/avatars/student-lily.png", false},
        {"file:///etc/passwd", true},
        {"notaurl", true},
        {base + "/bad/notes.png", true},
        {base + "/bad/huge.png", true},
        {base + "/files/avatars/student-tom.png", false},
    };
    for (const Case &c : cases) {
        for (MessageRelation relation : {MessageRelation::Other, MessageRelation::Teacher}) {
            // A new cell for each case, so a picture left from the previous one cannot end the
            // wait early.
            LearnComingCell cell;
            cell.resize(320, 124);
            auto m = std::make_shared<LearnMessage>();
            m->relation = relation;
            m->type = MessageType::Image;
            m->content = c.address;
            cell.fillDataWithData(m);
            // Ends for good and bad addresses alike, because the failed mark also fills the image;
            // only then can the two be told apart.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !cell.imageContent()->image().isNull(); }, 15000))
                << c.address.toStdString();
            EXPECT_EQ(LearnChatCells::showsFailedMark(cell.imageContent()), c.failed) << c.address.toStdString();
            if (!c.failed) {
                // Measured without the pixel ratio: at ratio 2 the image would hold 160 × 176
                // pixels and still count as 80 × 88.
                EXPECT_EQ(cell.imageContent()->image().deviceIndependentSize().toSize(), QSize(80, 88));
            }
        }
    }
    // The avatar of a line falls back to the placeholder when it cannot be loaded.
    LearnComingCell cell;
    auto m = std::make_shared<LearnMessage>();
    m->avatar = base + "/bad/notes.png";
    cell.fillDataWithData(m);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !cell.avatar()->image().isNull(); }, 15000));
    EXPECT_EQ(cell.avatar()->image().deviceIndependentSize().toSize(), QSize(32, 32));
}

TEST_F(LearnChatPicturesTest, TheViewerShowsTheAddressOnlyWhenTheMessageHoldsNoPicture)
{
    const QString address = service->baseUrl().toString() + "/files/avatars/student-lily.png";
    // Read straight from the service's data folder, to give the expected size without going
    // through the loader.
    const QImage served(QDir(SampleService::defaultDataDir()).filePath("files/avatars/student-lily.png"));
    ASSERT_FALSE(served.isNull());
    auto received = std::make_shared<LearnMessage>();
    received->type = MessageType::Image;
    received->content = address;
    QPointer<LearnChatImageController> viewer = LearnChatImageController::openForMessage(received);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !viewer->imageView()->image().isNull(); }, 15000));
    // The viewer keeps the full picture, not the 80 × 88 thumbnail of the cell.
    EXPECT_EQ(viewer->imageView()->image().size(), served.size());
    viewer->window()->close();

    for (const QString &bad : {QString("file:///etc/passwd"), QString()}) {
        auto message = std::make_shared<LearnMessage>();
        message->type = MessageType::Image;
        message->content = bad;
        QPointer<LearnChatImageController> empty = LearnChatImageController::openForMessage(message);
        ASSERT_TRUE(empty);
        // There is no event to wait for when nothing should appear, so queued work gets two passes
        // before the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(empty->imageView()->image().isNull()) << "nothing shown, no placeholder";
        empty->zoomInEvent();
        // Zooming works without a picture too: one step from 1 gives 1.2.
        EXPECT_NEAR(empty->currentScale(), 1.2, 1e-9);
        empty->window()->close();
    }
}

} // namespace
