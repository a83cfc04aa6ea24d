#pragma once
// The classroom's floating audio courseware panel: a close control, the title and a scrolling list
// with one LearnAudioUnitView per audio resource. It is the registry's audio delegate, so the rows
// show one audio playing at a time. It can be dragged anywhere; every showing puts it back at the
// board's place for it.

#include "modules/learn/util/LearnAVManager.h"

#include "general/views/LearnButton.h"
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClassroomSession;
class FlippedClipView;
class LearnButton;
class LearnCloseButton;
class LessonResource;
class NSImageView;
class QLabel;
class VideoListView;

class LearnYinpinView : public QWidget, public LearnAVManagerAudioPlayerDelegate
{
    Q_OBJECT
public:
    // Where and how big the board shows the panel.
    static constexpr QPointF kShownOrigin{64, 85.5};
    static constexpr QSize kShownSize{300, 420};

    // The audio panel of the given class.
    explicit LearnYinpinView(ClassroomSession &session, QWidget *parent = nullptr);

    VideoListView *container() const { return m_container; }
    LearnCloseButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    FlippedClipView *scrollView() const { return m_scroll; }
    // The placeholder shown for an empty resource list; null until one was assigned.
    NSImageView *placeholder() const { return m_placeholder; }

    LearnButton *controlBtn() const { return m_controlBtn; }
    void setControlBtn(LearnButton *button) { m_controlBtn = button; }
    std::function<void()> closeHandler() const { return m_closeHandler; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    const QList<class LearnAudioUnitView *> &unitList() const { return m_unitList; }
    // Every assignment adds one row per resource, after the rows already there.
    void setResources(const std::vector<std::shared_ptr<LessonResource>> &resources);
    const std::vector<std::shared_ptr<LessonResource>> &resources() const { return m_resources; }

    // The close control: the panel leaves its superview, its cross is hidden, the button is
    // deselected, the board told.
    void closeEvent();

    void audioPlay(LearnCoursewareAudioPlayer *player) override;
    void stopAllAudioPlay() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ClassroomSession &m_session;
    VideoListView *m_container;
    QPointer<LearnButton> m_controlBtn;
    std::function<void()> m_closeHandler;
    QList<LearnAudioUnitView *> m_unitList;
    std::vector<std::shared_ptr<LessonResource>> m_resources;
    LearnCloseButton *m_close;
    QLabel *m_title;
    FlippedClipView *m_scroll;
    NSImageView *m_placeholder = nullptr;
    QPointF m_initialPoint;
    QPoint m_initialOrigin;
};
