/*
 * Creates three courseware panels up front and moves them on to the board when their buttons are
 * switched on. attach ties panels and buttons together and has to run before buttonClicked can
 * recognise a button; fill loads the content. The button itself takes its panel away, so this code
 * handles placing, stacking and stopping the audio. Being on the board, that is having it as
 * parent, is what marks a panel as shown for relayout.
 */
#include "modules/learn/board/LearnBoardPanels.h"

#include "general/views/LearnButton.h"
#include "models/AnyLessonResource.h"
#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/courseware/LearnShipinView.h"
#include "modules/learn/courseware/LearnYinpinView.h"
#include "modules/learn/session/ClassroomSession.h"

// The panels start without a parent, so they belong to this object until they are put on the
// board. The session is kept by reference and has to outlive it.
LearnBoardPanels::LearnBoardPanels(ClassroomSession &session, QWidget *board, QWidget *column)
    : QObject(board)
    , m_session(session)
    , m_board(board)
    , m_column(column)
    , m_jiaoanView(new LearnJiaoAnView)
    , m_yinpinView(new LearnYinpinView(session))
    , m_shipinView(new LearnShipinView(session))
{
}

LearnBoardPanels::~LearnBoardPanels()
{
    // A closed panel has left the board: it is ours alone.
    delete m_jiaoanView.data();
    // This object is a child of the board too, so a shown panel may already have been destroyed
    // with the board. Its QPointer is then null, and deleting null does nothing.
    delete m_yinpinView.data();
    delete m_shipinView.data();
}

LearnJiaoAnView *LearnBoardPanels::jiaoanView() const
{
    return m_jiaoanView;
}

LearnYinpinView *LearnBoardPanels::yinpinView() const
{
    return m_yinpinView;
}

LearnShipinView *LearnBoardPanels::shipinView() const
{
    return m_shipinView;
}

void LearnBoardPanels::attach(LearnButton *jiaoan, LearnButton *audio, LearnButton *video, std::function<void()> closed)
{
    m_jiaoan = jiaoan;
    m_audio = audio;
    m_video = video;
    jiaoan->setAccessaryView(m_jiaoanView);
    audio->setAccessaryView(m_yinpinView);
    video->setAccessaryView(m_shipinView);
    m_jiaoanView->controlBtn = jiaoan;
    m_yinpinView->setControlBtn(audio);
    m_shipinView->setControlBtn(video);
    m_jiaoanView->closeHandler = closed;
    m_shipinView->setCloseHandler(closed);
    // The audio panel needs its own handler because closing it must also silence the players. They
    // are captured by address, so they have to live as long as the handler can run.
    m_yinpinView->setCloseHandler([closed, players = &m_session.players()] {
        if (closed)
            closed();
        players->stopAllAudioPlay();
    });
}

void LearnBoardPanels::fill(const std::optional<ScheduleLesson> &lesson)
{
    // Points into `lesson`, so it is good only during this call.
    const Material *material = lesson && lesson->materials ? &*lesson->materials : nullptr;
    // A non-empty plan address wins over the material's main resource. With neither, setResource
    // gets an empty value.
    if (lesson && lesson->tch_plan_url && !lesson->tch_plan_url->toUtf8().isEmpty()) {
        m_jiaoanView->setContentURL(lesson->tch_plan_url);
    } else {
        std::optional<AnyLessonResource> plan;
        if (material && material->tch_mainurlResource)
            plan = AnyLessonResource(*material->tch_mainurlResource);
        m_jiaoanView->setResource(plan);
    }
    // Without a material the video panel is left untouched: no rows, no picture. A material without
    // a video list is given none, and shows its picture.
    if (material)
        m_shipinView->setResources(material->videoResources);
    // A material without an audio list leaves the audio panel untouched: no rows, no picture.
    if (material && material->audioResources) {
        std::vector<std::shared_ptr<LessonResource>> audios;
        // Each audio is copied into its own shared object, so the list handed over does not point
        // into `lesson`.
        for (const LessonAudio &audio : *material->audioResources)
            audios.push_back(std::make_shared<LessonAudio>(audio));
        m_yinpinView->setResources(audios);
    }
}

void LearnBoardPanels::buttonClicked(LearnButton *button)
{
    if (!button)
        return;
    // Expects the button to have switched already: its state here is the one after the click.
    if (!button->isSelected()) {
        // The button took its panel away itself.
        if (button == m_audio)
            m_session.players().stopAllAudioPlay();
        return;
    }
    if (button == m_audio) {
        // Back at its place on every opening, wherever it was dragged to.
        m_yinpinView->setParent(m_board);
        m_yinpinView->setGeometry(QRectF(LearnYinpinView::kShownOrigin, QSizeF(LearnYinpinView::kShownSize)).toRect());
        // Moving a widget to a new parent hides it, so show() has to follow setParent.
        m_yinpinView->show();
        m_yinpinView->raise();
    } else if (button == m_jiaoan) {
        addAcessaryViewWithView_(m_jiaoanView);
    } else if (button == m_video) {
        addAcessaryViewWithView_(m_shipinView);
    }
}

void LearnBoardPanels::addAcessaryViewWithView_(QWidget *panel)
{
    if (!panel || !m_column)
        return;
    panel->setParent(m_board);
    const QRect column = m_column->geometry();
    // The column's geometry is taken as board coordinates. A column 60 wide at (20, 100) puts the
    // panel at x = 20 + 60 + 18 = 98 and y = 100 - 10 = 90.
    panel->setGeometry(QRect(QPoint(column.x() + column.width() + kGap, column.y() - kRise), kSize));
    panel->show();
    panel->raise();
}

void LearnBoardPanels::relayout()
{
    // Panels without the board as parent are closed and are skipped, or a layout change would open
    // them.
    for (QWidget *panel : {static_cast<QWidget *>(m_jiaoanView.data()), static_cast<QWidget *>(m_shipinView.data())})
        if (panel && panel->parent() == m_board)
            addAcessaryViewWithView_(panel);
    // Only raised, not placed, so it stays where it was dragged and ends up above the other two.
    if (m_yinpinView && m_yinpinView->parent() == m_board)
        m_yinpinView->raise();
}

void LearnBoardPanels::setScreenShareOn(bool on)
{
    if (m_shipinView)
        m_shipinView->setScreenShareOn(on);
}
