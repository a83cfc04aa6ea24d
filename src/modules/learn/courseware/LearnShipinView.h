#pragma once
// The classroom's floating video courseware panel: a close control, the title and a scrolling list
// with one LearnVideoUnitView per video of the lesson. It plays nothing itself; the board pins it
// beside its tool column and tells its rows whether the whole screen is being shared.

#include "models/LessonVideo.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ClassroomSession;
class FlippedClipView;
class LearnButton;
class LearnCloseButton;
class LearnVideoUnitView;
class NSImageView;
class QLabel;
class VideoListView;

class LearnShipinView : public QWidget
{
    Q_OBJECT
public:
    // The size the board gives the panel.
    static constexpr QSize kShownSize{300, 420};

    // The video panel of the given class.
    explicit LearnShipinView(ClassroomSession &session, QWidget *parent = nullptr);

    // The list whose children are the rows, in list order.
    VideoListView *container() const { return m_container; }
    LearnCloseButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    FlippedClipView *scrollView() const { return m_scroll; }
    // The picture shown when an assignment made no row; null until then.
    NSImageView *placeholder() const { return m_placeholder; }
    // The rows, in list order.
    QList<LearnVideoUnitView *> videoUnits() const;

    LearnButton *controlBtn() const { return m_controlBtn; }
    void setControlBtn(LearnButton *button) { m_controlBtn = button; }
    std::function<void()> closeHandler() const { return m_closeHandler; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // Every assignment adds one row per video after the rows already there; an empty or absent
    // list shows the placeholder.
    void setResources(const std::optional<QList<LessonVideo>> &resources);
    const std::optional<QList<LessonVideo>> &resources() const { return m_resources; }

    // Adds one row at the end of the list.
    void addShipinView(const QString &title, const QString &url, const QString &fileURL, const QString &voiceURL,
                       const QString &voiceFileURL, int state, const QString &coverURL,
                       const QString &checksum = QString());
    // Whole-screen sharing switched on or off: every row hands the share back accordingly when
    // its player window closes.
    void setScreenShareOn(bool on);

    // The close control: the panel leaves its superview, the button is deselected, the board told.
    // Rows and their player windows stay as they are.
    void closeEvent();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ClassroomSession &m_session;
    VideoListView *m_container;
    QPointer<LearnButton> m_controlBtn;
    std::function<void()> m_closeHandler;
    std::optional<QList<LessonVideo>> m_resources;
    LearnCloseButton *m_close;
    QLabel *m_title;
    FlippedClipView *m_scroll;
    NSImageView *m_placeholder = nullptr;
};
