// pemvo-classroom-views: the participant tiles, student cards, close control, chat rows, input bar,
// crop window and picture viewer in their states, each written as a PNG into the given folder.
//   xvfb-run -a -s "-screen 0 1440x900x24" pemvo-classroom-views shots/

#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/ScreenshotSource.h"
#include "general/views/NSImageView.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnCropController.h"
#include "modules/learn/chat/LearnInputView.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/participants/StudentView.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Puts widgets into chosen states from literal data and grabs each one into a picture. main()
// fills this folder from the first argument and creates it, then calls the scene functions one
// after another and hands each result to save(), which shows it, lets its events run and writes
// the PNG. A patterned screen then replaces the real one for the crop window, and the picture
// viewer comes last. The folder has to be set before the first save(), which builds its path from
// it.
QString folder;

// The name comes without its extension. The widget is still shown on return, so a caller that
// wants it gone closes it itself, as main() does with the crop window.
void save(QWidget *widget, const QString &name)
{
    widget->show();
    // No event loop runs in this program, so these passes are what delivers layout, paint and
    // zero-timer events before the grab. Several passes give events posted by earlier ones their
    // turn too; chatScene() relies on this for its deferred reload.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// A stand-in for a camera picture.
QWidget *renderView(const QColor &a, const QColor &b)
{
    auto *view = new QLabel;
    QPixmap picture(260, 194);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 260, 194);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(picture.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(130, 90), 40, 48);
    // Reaches from y 140 to 230 on a picture 194 high, so the lowest 36 rows are cut off and it
    // looks like shoulders below the head.
    painter.drawEllipse(QRect(70, 140, 120, 90));
    // Painting ends before the label takes its copy, so no painter is still active on the pixmap.
    painter.end();
    view->setPixmap(picture);
    return view;
}

// A dark backdrop that, unlike a style sheet, does not reach the views inside.
QWidget *backdrop(const QColor &colour)
{
    auto *scene = new QWidget;
    // A child widget does not paint its Window colour by itself. cardsScene() places one backdrop
    // inside another and would lose the inner colour without this.
    scene->setAutoFillBackground(true);
    QPalette palette = scene->palette();
    palette.setColor(QPalette::Window, colour);
    scene->setPalette(palette);
    return scene;
}

// The lambda makes a tile with its size, id and nickname, then runs the setup passed in, so each
// tile's state stands beside its nickname. The setup runs before the tile joins the layout and
// before anything is shown.
QWidget *tilesScene()
{
    auto *scene = backdrop(QColor(0x3c, 0x3f, 0x4c));
    auto *grid = new QHBoxLayout(scene);
    grid->setSpacing(12);
    const auto tile = [scene](const QString &nick, auto setup) {
        auto *t = new LearnVideoView(QRect(0, 0, 260, 194), scene);
        t->setFixedSize(260, 194);
        // All three nicknames used in this scene give stu_3101; only "Ms Wilson" would give the
        // teacher's id.
        t->setUserId(nick == QStringLiteral("Ms Wilson") ? QStringLiteral("t-1") : QStringLiteral("stu_3101"));
        t->setNicknameWithName(nick);
        setup(t);
        return t;
    };
    // Set on the shared instance before the first tile is made and not reset, so it still holds
    // when tilesScene2() makes its tiles with the id t-1. main() must keep the two scenes in this
    // order.
    LearnUser::instance()->teacherId = QStringLiteral("t-1");
    grid->addWidget(tile(QStringLiteral("Lily Chen"), [](LearnVideoView *t) {
        t->addVideoViewWithView(renderView(QColor(0x8e, 0xc5, 0xfc), QColor(0xe0, 0xc3, 0xfc)));
        t->setVideoHidden(false);
        t->thumbView()->addCountWithNum(126);
    }));
    grid->addWidget(tile(QStringLiteral("Tom Wang"), [](LearnVideoView *t) {
        t->setStatusWithTip(QStringLiteral("Student absent"));
        t->setVideoHidden(true);
        t->thumbView()->addCountWithNum(3);
    }));
    grid->addWidget(tile(QStringLiteral("Lily Chen"), [](LearnVideoView *t) {
        t->setStatusWithTip(QStringLiteral("Student leave"));
        t->setVideoHidden(true);
    }));
    return scene;
}

QWidget *tilesScene2()
{
    auto *scene = backdrop(QColor(0x3c, 0x3f, 0x4c));
    auto *grid = new QHBoxLayout(scene);
    grid->setSpacing(12);
    // Adds the tile to the row itself and returns it, so the order of these calls is the order
    // from left to right and the state is applied afterwards.
    const auto tile = [scene, grid](const QString &user, const QString &nick) {
        auto *t = new LearnVideoView(QRect(0, 0, 260, 194), scene);
        t->setFixedSize(260, 194);
        t->setUserId(user);
        t->setNicknameWithName(nick);
        grid->addWidget(t);
        return t;
    };
    // A joined student under the pointer, audio switched off.
    LearnVideoView *controls = tile(QStringLiteral("stu_3101"), QStringLiteral("Lily Chen"));
    controls->addVideoViewWithView(renderView(QColor(0xf6, 0xd3, 0x65), QColor(0xfd, 0xa0, 0x85)));
    controls->thumbView()->addCountWithNum(9);
    controls->thumbView()->addCount();
    controls->setUserJoined(true);
    controls->audioSwitchClick();
    // Called directly, as no real pointer moves over the tile. It comes last, once the join, the
    // picture and the audio state are in place.
    controls->mouseEntered();
    // The teacher's own tile under the pointer: only the zoom button, first slot.
    LearnVideoView *own = tile(QStringLiteral("t-1"), QStringLiteral("Ms Wilson"));
    own->setSelfVideo();
    // The join and the picture are applied between the disable and enable calls, and the pointer
    // enters only after the layout is enabled again.
    own->disableVideoLayout();
    own->setUserJoined(true);
    own->addVideoViewWithView(renderView(QColor(0x84, 0xfa, 0xb0), QColor(0x8f, 0xd3, 0xf4)));
    own->enableVideoLayout();
    own->mouseEntered();
    // The own tile while the screen is shared.
    LearnVideoView *share = tile(QStringLiteral("t-1"), QStringLiteral("Ms Wilson"));
    share->setSelfVideo();
    share->setTipWithTip(QStringLiteral("Screen sharing..."));
    share->setScreenShare(true);
    share->setVideoShare(true);
    // A student whose video is enlarged elsewhere.
    LearnVideoView *zoomed = tile(QStringLiteral("stu_3102"), QStringLiteral("Tom Wang"));
    zoomed->setTipWithTip(QStringLiteral("Video zoomining..."));
    zoomed->setVideoHidden(true);
    return scene;
}

QWidget *cardsScene()
{
    auto *scene = backdrop(QColor(0xf4, 0xf5, 0xf7));
    auto *row = new QHBoxLayout(scene);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    const char *students[] = {
        R"({"id":"s3101","nickname":"Lily Chen","gender":2,"age":9,"grd_level":"Grade 3"})",
        R"({"id":"s3102","nickname":"Tom Wang","gender":1,"age":12,"grd_level":"Grade 6"})",
    };
    for (const char *json : students) {
        auto *card = new StudentView(scene);
        // The hint is read before the student is set, so the length of a nickname has no influence
        // on the card's size.
        card->setFixedSize(card->sizeHint());
        // A literal that does not parse gives an empty object and so a student without data, not
        // an error.
        card->setStudent(Student(QJsonDocument::fromJson(json).object()));
        row->addWidget(card);
    }
    auto *close = new LearnCloseButton;
    QWidget *closeBox = backdrop(QColor(0x2f, 0x32, 0x44));
    closeBox->setParent(scene);
    closeBox->setFixedSize(60, 60);
    close->setParent(closeBox);
    // Set after the parent, because the position is relative to it: 20 + 20 + 20 fills the box's
    // 60, which centres the control.
    close->setGeometry(20, 20, 20, 20);
    row->addWidget(closeBox);
    close->close()->show(); // as while the pointer is over it
    return scene;
}

// The time is fixed so that the rows look the same on every run. The image stays unset; a caller
// that wants one assigns it before appending the message.
LearnMessagePtr message(MessageRelation relation, MessageType type, const QString &content, MessageState state,
                        const QString &nickname = QStringLiteral("Lily Chen"))
{
    auto m = std::make_shared<LearnMessage>();
    m->relation = relation;
    m->type = type;
    m->content = content;
    m->msgState = state;
    m->nickname = nickname;
    m->time = QStringLiteral("10:24");
    return m;
}

QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(0x43, 0xe9, 0x7b));
    gradient.setColorAt(1, QColor(0x38, 0xf9, 0xd7));
    // A new QImage of this size has undefined pixels, so the fill must cover the whole rectangle
    // before anything else is drawn.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Page 12"));
    return image;
}

// The list stays the caller's and must outlive the event passes in save(), as the table reads it
// again in the deferred reload.
QWidget *chatScene(LearnChatList *list)
{
    auto *scene = new QWidget;
    scene->resize(340, 860);
    auto *column = new QVBoxLayout(scene);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *table = new LearnChatTableView(scene);
    list->append(message(MessageRelation::Alert, MessageType::Text, QStringLiteral("Connected to chat server."),
                         MessageState::Sending));
    list->append(message(MessageRelation::Other, MessageType::Text, QStringLiteral("Good morning, teacher!"),
                         MessageState::Sending));
    list->append(message(MessageRelation::Myself, MessageType::Text,
                         QStringLiteral("Good morning Lily! Today we read about animals."), MessageState::Success));
    list->append(
        message(MessageRelation::Myself, MessageType::Text, QStringLiteral("Sending now..."), MessageState::Sending));
    list->append(
        message(MessageRelation::Myself, MessageType::Text, QStringLiteral("This one failed."), MessageState::Failure));
    // An own picture carries its pixels in the message and leaves the content empty, unlike the
    // received one below, which has content but no image.
    auto own = message(MessageRelation::Myself, MessageType::Image, QString(), MessageState::Success);
    own->image = sample(400, 300);
    list->append(own);
    list->append(message(MessageRelation::Teacher, MessageType::Text,
                         QStringLiteral("I am watching the class, well done."), MessageState::Sending,
                         QStringLiteral("Emma")));
    list->append(message(MessageRelation::Other, MessageType::Image, QStringLiteral("notaurl"), MessageState::Sending));
    // One unbroken word, so the bubble finds no space at which to wrap it.
    list->append(message(MessageRelation::Other, MessageType::Text,
                         QStringLiteral("Whaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaat?"),
                         MessageState::Sending));
    list->append(message(MessageRelation::Alert, MessageType::Text, QStringLiteral("Lost connection to chat server."),
                         MessageState::Sending));
    table->setDataSource(list);
    column->addWidget(table, 1);
    auto *bar = new LearnInputView(scene);
    // With no margins or spacing, the bar takes 200 of the 860 and the stretched table gets the
    // other 660.
    bar->setFixedHeight(200);
    column->addWidget(bar);
    // Waits for the event passes in save(), which follow show(), so the rows are laid out at the
    // table's real width and the menu opens over a visible bar. With the scene as context, the
    // call is dropped if the scene is deleted first.
    QTimer::singleShot(0, scene, [table, bar] {
        table->reloadData();
        bar->showPopEvent();
    });
    return scene;
}

// Answers captures from one prepared image in place of the real screen. The frame starts at 0,0
// and has the image's size, so a rectangle within the frame is cut out without shifting or
// scaling. Window ids are ignored, and capturing a single window gives a null image.
class PatternSource : public ScreenshotSource
{
public:
    QImage screen;
    QRectF mainScreenFrame() const override { return QRectF(screen.rect()); }
    QImage captureScreen(const QRectF &rect) override { return screen.copy(rect.toRect()); }
    QImage captureWindow(quint32, const QRectF &) override { return {}; }
    QImage captureScreenBelowWindow(quint32, const QRectF &rect) override { return screen.copy(rect.toRect()); }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    // Without an argument the pictures go to the current directory.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    QWidget *a = tilesScene();
    save(a, QStringLiteral("tiles-notices"));
    QWidget *b = tilesScene2();
    save(b, QStringLiteral("tiles-controls-own"));
    QWidget *c = cardsScene();
    save(c, QStringLiteral("cards-close-hovered"));
    LearnChatList list;
    QWidget *d = chatScene(&list);
    save(d, QStringLiteral("chat-rows-input-menu"));

    auto source = std::make_shared<PatternSource>();
    source->screen = QImage(1440, 900, QImage::Format_RGB32);
    {
        // The block ends this painter before the source is handed over, so the image is complete
        // when it is first captured.
        QPainter painter(&source->screen);
        painter.fillRect(source->screen.rect(), QColor(0x5b, 0x6e, 0x8c));
        painter.fillRect(QRect(200, 120, 700, 500), QColor(0xfa, 0xfa, 0xfa));
        painter.fillRect(QRect(200, 120, 700, 28), QColor(0xd8, 0xdb, 0xe2));
        painter.drawImage(QRect(260, 200, 360, 270), sample(360, 270));
    }
    // Comes before the crop controller is made, so that a capture through LearnLegacyUtil finds
    // the pattern and not the real screen.
    LearnLegacyUtil::setScreenshotSource(source);
    auto *crop = new LearnCropController;
    crop->cropView()->mouseDownAt(QPointF(240, 180));
    // Spans 420 by 320 from the press at 240,180. No release follows, which keeps the selection in
    // the middle of the drag for the picture.
    crop->cropView()->mouseDraggedTo(QPointF(660, 500));
    save(crop, QStringLiteral("crop-mid-drag"));
    crop->close();

    auto picture = std::make_shared<LearnMessage>();
    picture->type = MessageType::Image;
    picture->image = sample(600, 400);
    LearnChatImageController *viewer = LearnChatImageController::openForMessage(picture);
    // Zooms before save() shows the window, so the picture has the enlarged state.
    viewer->zoomInEvent();
    save(viewer->window(), QStringLiteral("viewer"));
    // Returns without app.exec(), as the event passes inside save() are all the scenes need.
    return 0;
}
