#pragma once
// The classroom window's root: lays the title bar, the video-and-chat column, the courseware and
// the teaching board out, links them, fills the classroom user and starts the signalling login.
// The work that spans the panels is done by small helpers it owns: the new-message banners, the
// reward celebration, the enlarged video, the network watch and the device follower; the
// controller only receives the calls meant for them and passes them on.

#include "models/ScheduleLesson.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/classroom/ClassroomServices.h"
#include "modules/learn/vendor/LearnTestDelegate.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ClassroomSession;
class LearnDeviceFollower;
class LearnMessageBanners;
class LearnNetworkWatch;
class LearnRewardAnimation;
class LearnVideoZoomer;
class LearnWindowTitleBar;
class PVInteractiveController;
class PVVideoChatController;
class LearnCupView;

class PVLearnController : public QWidget, public PVVideoChatDelegate, public LearnTestDelegate
{
    Q_OBJECT
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 690;
    static constexpr int kTitleBarHeight = 40;
    static constexpr int kColumnWidth = 280;

    explicit PVLearnController(ClassroomServices services, QWidget *parent = nullptr);
    ~PVLearnController() override;

    // ---- stored state ----
    std::optional<ScheduleLesson> lesson() const { return m_lesson; }
    void setLesson(const std::optional<ScheduleLesson> &lesson) { m_lesson = lesson; }
    LearnWindowTitleBar *titleBar() const { return m_titleBar; }
    // Made when the view loads; null before.
    PVVideoChatController *videoController() const;
    PVPDFController *pdfController() const;
    PVInteractiveController *interactController() const;
    QStringList petals() const { return m_petals; }
    // The reward cup's view: from the view's load until the first celebration ends, and during
    // each celebration.
    LearnCupView *imageView() const;
    const ClassroomServices &services() const { return m_services; }
    // The open class: made when the view loads, destroyed with this controller after its panels.
    ClassroomSession *session() const { return m_session.get(); }

    LearnMessageBanners *banners() const { return m_banners.get(); }
    LearnRewardAnimation *reward() const { return m_reward.get(); }
    LearnVideoZoomer *zoomer() const { return m_zoomer.get(); }
    LearnNetworkWatch *networkWatch() const { return m_networkWatch.get(); }

    // ---- view ----
    // Composes the classroom once (the lesson must be set before).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }
    // The title bar's height: 40 windowed, 0 in full screen.
    int titleBarHeight() const { return m_titleBarHeight; }
    void setTitleBarHeight(int height);
    void viewWillAppear();
    void viewWillDisappear();
    void configureDevice();
    void reconnectIM();

    // ---- PVVideoChatDelegate ----
    void newMessageComing() override;
    void videoZoomInView(QWidget *view, const QString &uid) override;
    void remoteVideoZoomout() override;
    void sendMessage400Error() override;
    void showEncourageAnimationTo(const QRect &rect, QWidget *superview) override;

    // ---- LearnTestDelegate ----
    void microphoneDevicesChanged() override;
    void speakerDevicesChanged() override;
    void cameraDevicesChanged() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void viewDidLoad();
    void layoutPanels();
    void connectClassEvents();

    ClassroomServices m_services;
    std::unique_ptr<ClassroomSession> m_session;
    std::optional<ScheduleLesson> m_lesson;
    LearnWindowTitleBar *m_titleBar;
    QPointer<PVVideoChatController> m_videoController;
    QPointer<PVPDFController> m_pdfController;
    PVInteractiveController *m_interactController = nullptr;
    // The courseware's place in the layout (the PDF controller's view).
    QPointer<QWidget> m_coursewareView;
    QStringList m_petals;
    bool m_loaded = false;
    int m_titleBarHeight = kTitleBarHeight;

    std::unique_ptr<LearnMessageBanners> m_banners;
    std::unique_ptr<LearnRewardAnimation> m_reward;
    std::unique_ptr<LearnVideoZoomer> m_zoomer;
    std::unique_ptr<LearnNetworkWatch> m_networkWatch;
    std::unique_ptr<LearnDeviceFollower> m_devices;
};
