#pragma once
// The board's three courseware panels (teaching plan, videos, audios): filled once from the
// lesson, each tied to its tool button, shown beside the tool column (the audio panel at its
// fixed place) and gone with its button or its own close control. Closing the audio panel stops
// every courseware audio.

#include "models/ScheduleLesson.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class ClassroomSession;
class LearnButton;
class LearnJiaoAnView;
class LearnShipinView;
class LearnYinpinView;
class QWidget;

class LearnBoardPanels : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGap = 18;
    static constexpr int kRise = 10;
    static constexpr QSize kSize{300, 420};

    // Panels of the given class, shown in `board`, beside `column`.
    LearnBoardPanels(ClassroomSession &session, QWidget *board, QWidget *column);
    ~LearnBoardPanels() override;

    LearnJiaoAnView *jiaoanView() const;
    LearnYinpinView *yinpinView() const;
    LearnShipinView *shipinView() const;

    // Each panel goes with its button; `closed` runs when a panel's own control closed it.
    void attach(LearnButton *jiaoan, LearnButton *audio, LearnButton *video, std::function<void()> closed);
    // The plan's web page, else the teacher's PDF; the material's videos and audios.
    void fill(const std::optional<ScheduleLesson> &lesson);
    // The button's panel after its button was clicked: shown when the button is on.
    void buttonClicked(LearnButton *button);
    // Shows a panel beside the column, in front of everything else.
    void addAcessaryViewWithView_(QWidget *panel);
    // Keeps the shown panels beside the column after it moved.
    void relayout();
    // The video rows hand a share back to the whole screen (on) or stop it (off).
    void setScreenShareOn(bool on);

private:
    ClassroomSession &m_session;
    QWidget *m_board;
    QPointer<QWidget> m_column;
    QPointer<LearnJiaoAnView> m_jiaoanView;
    QPointer<LearnYinpinView> m_yinpinView;
    QPointer<LearnShipinView> m_shipinView;
    QPointer<LearnButton> m_jiaoan;
    QPointer<LearnButton> m_audio;
    QPointer<LearnButton> m_video;
};
