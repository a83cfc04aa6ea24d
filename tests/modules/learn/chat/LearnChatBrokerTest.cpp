// The chat against the sample service and a real broker, with the simulated student on the other
// side and a small harness in place of the video-chat controller: texts, chosen files and accepted
// screenshots reach the student; the student's lines show as incoming rows; pictures that cannot
// be shown get the failed mark, and the chat goes on.

#include "ChatTestSupport.h"
#include "support/OpenClass.h"

#include "general/http/HttpTestFixture.h"
#include "general/http/LearnAPIRequestUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/RemoteImageLoader.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnComingCell.h"
#include "modules/learn/chat/LearnResponderTextField.h"
#include "modules/learn/chat/LearnSendingCell.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "support/FakeClass.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testsupport::MosquittoBroker;
using testsupport::SimulatedStudent;

namespace {

// The upper limit for each wait on the broker, the service or the loader. The waits end as soon as
// their condition holds, so a generous value costs time only when something fails.
constexpr int kWait = 20000;

// Stands in for the video-chat controller: keeps the lines, sends what the bar hands over and
// shows what arrives.
class ChatHarness : public QObject,
                    public LearnInputViewDelegate,
                    public LearnMessageDelegate,
                    public LearnIMDelegate,
                    public testsupport::BrokerClass
{
public:
    LearnAPIRequestUtil requests;
    // Own messages awaiting confirmation, keyed by the number the send call returned. An entry
    // leaves when its confirmation arrives.
    QHash<int64_t, LearnMessagePtr> pending;

    // Owns the table and the bar, which are created as its children; the raw pointers below must
    // not be deleted separately.
    QWidget window;
    LearnChatList list;
    LearnChatTableView *table = nullptr;
    LearnInputView *bar = nullptr;
    QStringList studentSids{QStringLiteral("20001")};

    // The identity is set before login() is called. The id 10001 is the sender that the student's
    // recorded events carry.
    explicit ChatHarness(const QString &brokerUrl) : BrokerClass(brokerUrl)
    {
        user().setClassroomIdentity(QStringLiteral("c1"), QStringLiteral("10001"), QStringLiteral("Ms T"),
                                    QStringLiteral("sig-10001-sample"));
        auto *layout = new QVBoxLayout(&window);
        table = new LearnChatTableView(&window);
        table->setDataSource(&list);
        bar = new LearnInputView(&window);
        bar->setFixedHeight(200);
        bar->setInputDelegate(this);
        layout->addWidget(table, 1);
        layout->addWidget(bar);
        window.resize(340, 700);
        QObject::connect(table, &LearnChatTableView::doubleClicked, this, [this](int row) {
            lastViewer = LearnChatImageController::openForMessage(list.messageAt(row));
        });
    }
    // Becomes null by itself when the viewer is destroyed, so a test can ask whether one is open
    // without touching a dead window.
    QPointer<LearnChatImageController> lastViewer;

    void login()
    {
        // The harness is hooked up twice: the argument to login() makes it hear arriving messages,
        // and imDelegate brings the confirmations of its own sends.
        im->login(nullptr, this);
        im->imDelegate = this;
    }

    void show(const LearnMessagePtr &message)
    {
        // The table reads its rows from the list, so the message goes in first, then the reload,
        // and the scroll last, when the new row exists.
        list.append(message);
        table->reloadData();
        table->scrollToEnd();
    }

    // Leaves the state at its default, so the row counts as delivered only after
    // onMessageSendSuccessWithSeq() has marked it.
    LearnMessagePtr own(MessageType type)
    {
        auto m = std::make_shared<LearnMessage>();
        m->relation = MessageRelation::Myself;
        m->type = type;
        m->nickname = user().nickname;
        return m;
    }

    // LearnInputViewDelegate
    void sendTextWithText(const QString &text) override
    {
        auto m = own(MessageType::Text);
        m->content = text;
        // The number is known only after the send returns, so the entry in pending is made
        // afterwards and the confirmation has to come later through the event loop.
        m->msgId = im->sendPlainMessage(text);
        pending.insert(m->msgId, m);
        show(m);
    }
    void upSelected() override {}
    void downSelected() override {}
    // The row appears at once with the local picture. The upload follows, and the message goes out
    // only when the service has answered with an address, so the entry in pending is made much
    // later than for a text.
    void imageCropedWithImage(const QImage &image) override
    {
        auto m = own(MessageType::Image);
        m->image = image;
        show(m);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The answer may come after the harness is gone. The handlers therefore hold a guarded
        // pointer to it, while the message is kept alive by its shared pointer.
        QPointer<ChatHarness> guard(this);
        requests.uploadImageWithImage(png)
            .successWithHandler([guard, m](const QJsonObject &data) {
                if (!guard)
                    return;
                const QString url = data.value(QStringLiteral("url")).toString();
                guard->pending.insert(guard->im->sendImageMessage(url, url), m);
            })
            .errorWithHandler([guard, m](const QString &) {
                // Safe to set without the guard because the handler shares the message; only the
                // table needs the harness to be alive.
                m->msgState = MessageState::Failure;
                if (guard)
                    guard->table->reloadData();
            });
    }

    // LearnMessageDelegate
    void onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg) override
    {
        show(incoming(userId, MessageType::Text, msg));
    }
    void onImageMessageReceiveWithUserId(const QString &userId, const QString &url, const QString &) override
    {
        show(incoming(userId, MessageType::Image, url));
    }
    LearnMessagePtr incoming(const QString &userId, MessageType type, const QString &content)
    {
        auto m = std::make_shared<LearnMessage>();
        // Senders are sorted by id: 20001 is in the list and becomes Other, while an id not listed
        // is shown as a teacher.
        m->relation = studentSids.contains(userId) ? MessageRelation::Other : MessageRelation::Teacher;
        m->type = type;
        m->content = content;
        m->nickname = QStringLiteral("student ") + userId;
        return m;
    }

    // LearnIMDelegate
    void onMessageSendSuccessWithSeq(int64_t seq) override
    {
        // take() removes the entry and gives null for an unknown number, so a repeated or foreign
        // confirmation changes nothing.
        if (LearnMessagePtr m = pending.take(seq)) {
            m->msgState = MessageState::Success;
            table->reloadData();
        }
    }
};

// The class id must equal the one given to the harness or the two never meet, and the student id
// must be in studentSids for its rows to count as a student's.
SimulatedStudent::Identity identity()
{
    SimulatedStudent::Identity id;
    id.sid = QStringLiteral("20001");
    id.nickname = QStringLiteral("Lily");
    id.sigKey = QStringLiteral("sig-20001-sample");
    id.classId = QStringLiteral("c1");
    return id;
}

class LearnChatBrokerTest : public HttpTest
{};

TEST_F(LearnChatBrokerTest, TextsFilesAndScreenshotsBothWaysAndPicturesThatCannotShow)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    // The loader is shared by the whole process. A picture cached by an earlier test would hide
    // whether this one is really fetched.
    RemoteImageLoader::shared()->clearCaches();
    chattest::InstalledSource screen;
    ChatHarness teacher(broker.url());
    teacher.login();
    SimulatedStudent student(identity(), broker.url());
    student.joinSignalling();
    ASSERT_TRUE(student.waitFor("channelJoined", kWait));
    // Both sides must list each other before anything is sent, since a message sent too early
    // could miss the other side.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return teacher.im->isChannelMember("20001") && student.im()->isChannelMember("10001"); }, kWait));
    teacher.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&teacher.window));

    // A typed text: type 1 at the student, the own row delivered.
    teacher.bar->contenttTextfield()->setStringValue("Hello Lily!");
    teacher.bar->sendEvent();
    // The student records events as kind, sender and content, so this one line checks all three.
    ASSERT_TRUE(student.waitFor("plain:10001:Hello Lily!", kWait));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return teacher.list.messageAt(0)->msgState == MessageState::Success; }, kWait));
    auto *ownRow = qobject_cast<LearnSendingCell *>(teacher.table->viewAtRow(0));
    ASSERT_NE(ownRow, nullptr);
    EXPECT_FALSE(ownRow->indicator()->isVisible());
    EXPECT_FALSE(ownRow->failIndicator()->isVisible());

    // A chosen file and an accepted screenshot: uploaded, then type 2 with the service's address.
    QTemporaryDir dir;
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(0x20, 0x80, 0xc0));
    ASSERT_TRUE(photo.save(dir.filePath("photo.png")));
    // The chooser is static and answers at once instead of opening a dialog. It refers to locals
    // of this test, so it is cleared right after use.
    LearnInputView::setFileChooser(
        [&](QWidget *, std::function<void(const QString &)> done) { done(dir.filePath("photo.png")); });
    teacher.bar->selectLocalPic();
    LearnInputView::setFileChooser({});
    teacher.bar->screenShot();
    ASSERT_NE(teacher.bar->cropWindow(), nullptr);
    LearnCropController *crop = teacher.bar->cropWindow();
    // The drag from (100, 100) to (260, 220) selects 160 × 120 of the fake screen. The selection
    // must be finished by the release before okEvent() accepts it.
    crop->cropView()->mouseDownAt(QPointF(100, 100));
    crop->cropView()->mouseDraggedTo(QPointF(260, 220));
    crop->cropView()->mouseUpAt(QPointF(260, 220));
    crop->okEvent();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            int images = 0;
            // Matching the service's base address shows that the student got the uploaded address
            // and not a local path.
            for (const QString &event : student.events())
                images += event.startsWith("image:10001:" + service->baseUrl().toString()) ? 1 : 0;
            return images == 2;
        },
        kWait))
        << student.events().join('\n').toStdString();
    const auto uploads = [&] {
        int n = 0;
        for (const RecordedRequest &r : service->requests())
            n += r.path.endsWith("/Public/chatPic") ? 1 : 0;
        return n;
    };
    // One upload for the file and one for the screenshot; a repeated upload would show here
    // although the student got both pictures.
    EXPECT_EQ(uploads(), 2);

    // The student's text and picture show as incoming rows; the picture opens in the viewer.
    const QString avatar = service->baseUrl().toString() + "/files/avatars/student-lily.png";
    student.im()->sendPlainMessage("Hi teacher");
    student.im()->sendImageMessage(avatar, avatar);
    // Three own rows (text, file, screenshot) and two from the student, so the incoming ones are
    // rows 3 and 4.
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher.list.count() == 5; }, kWait));
    EXPECT_EQ(teacher.list.messageAt(3)->content, "Hi teacher");
    EXPECT_EQ(teacher.list.messageAt(3)->relation, MessageRelation::Other);
    auto *pictureRow = qobject_cast<LearnComingCell *>(teacher.table->viewAtRow(4));
    ASSERT_NE(pictureRow, nullptr);
    // The row exists as soon as the message arrives, but its picture is loaded afterwards, so it
    // needs a wait of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !pictureRow->imageContent()->image().isNull(); }, kWait));
    EXPECT_FALSE(LearnChatCells::showsFailedMark(pictureRow->imageContent()));
    // The click goes to the viewport, so the centre of the picture is mapped from the row's
    // coordinates to the viewport's.
    QTest::mouseDClick(teacher.table->viewport(), Qt::LeftButton, {},
                       pictureRow->mapTo(teacher.table->viewport(), pictureRow->imageContent()->geometry().center()));
    ASSERT_TRUE(teacher.lastViewer);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !teacher.lastViewer->imageView()->image().isNull(); }, kWait));
    // Compared with the file on disk, so the viewer must show the picture in its full size and not
    // the reduced one of the row.
    EXPECT_EQ(teacher.lastViewer->imageView()->image().size(),
              QImage(QDir(SampleService::defaultDataDir()).filePath("files/avatars/student-lily.png")).size());
    teacher.lastViewer->window()->close();

    // Pictures that cannot be shown: not http(s), not a picture, too large.
    service->addFile("/bad/notes.png", "just some text, no picture", "image/png");
    // 1024 bytes above the loader's limit, taken from the constant so that the case stays valid if
    // the limit changes.
    service->addFile("/bad/huge.png", QByteArray(RemoteImageLoader::kDefaultMaximumBytes + 1024, 'x'), "image/png");
    const QStringList bad = {"file:///etc/passwd", service->baseUrl().toString() + "/bad/notes.png",
                             service->baseUrl().toString() + "/bad/huge.png"};
    for (const QString &url : bad)
        student.im()->sendImageMessage(url, url);
    // Sent after the bad pictures to show that they do not hold up the messages behind them.
    student.im()->sendPlainMessage("Still here");
    // Five rows so far, three bad pictures and the closing text: rows 5 to 7 are the pictures and
    // row 8 the text.
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher.list.count() == 9; }, kWait));
    for (int row = 5; row < 8; ++row) {
        // The window is too low for nine rows with pictures, so each row is brought into view
        // before its cell is asked for.
        teacher.table->scrollRowToVisible(row);
        auto *cell = qobject_cast<LearnComingCell *>(teacher.table->viewAtRow(row));
        ASSERT_NE(cell, nullptr) << row;
        // The mark appears once the loader has given up, which for a served file is after its
        // answer, so it is waited for.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return LearnChatCells::showsFailedMark(cell->imageContent()); }, kWait))
            << teacher.list.messageAt(row)->content.toStdString();
    }
    EXPECT_EQ(teacher.list.messageAt(8)->content, "Still here");
}

} // namespace
