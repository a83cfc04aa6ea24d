#pragma once
// The timetable pane, left in the main window: the teacher's avatar (a click opens the personal
// centre) and nickname, the settings button, today's and tomorrow's lesson times by day, a reload
// button, and the download of every listed lesson's courseware with its ring. It reloads quietly
// every 120 s. Overlays and placeholders go on `rootController` (the main window's content), each
// overlay owned by the service whose answer takes it away.
//
// The selection follows the lesson: after every load the chosen slot is found again by its
// lesson id. When it is gone, a foreground load chooses the first booked slot of the first day
// (row 1 when there is none) and announces it; a background load announces nothing.

#include "general/http/HttpDelegate.h"
#include "models/ResourcePair.h"
#include "models/ScheduleDate.h"
#include "modules/master/NSIndexPath.h"

#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/PieChartView.h"
#include "modules/master/ScheduleTableView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class DispatchTimer;
class ScheduleHttpServices;
class ScheduleTableViewDataSource;
class ScheduleTableViewDelegate;
class SynchDownloadService;
class WebURLHttpService;

namespace ScheduleUX {
inline constexpr const char *storyboardIdentifier = "schedule_view_controller";
inline constexpr double refreshInterval = 120;
inline constexpr int avatarSide = 60;
inline constexpr qreal reloadCornerRadius = 20;
inline constexpr qint64 reloadHoverColor = 0xf7f7f7;
inline constexpr qint64 shadowColor = 0x322828;
inline constexpr float shadowAlpha = 0.3f;
inline constexpr qreal restingShadowBlur = 12;
inline constexpr qreal hoverShadowBlur = 6;
// The lesson id under which the download of all courseware runs.
inline constexpr const char *allLessonsDownloadId = "00000";
} // namespace ScheduleUX

class ScheduleViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
    // Set by the main window's split view; held weakly.
    Q_PROPERTY(QObject *rootController READ rootControllerObject WRITE setRootControllerObject)
public:
    enum class DownloadAllEnd { cancelled, failed, succeeded };

    explicit ScheduleViewController(QWidget *parent = nullptr);
    ~ScheduleViewController() override;

    // "Master"/"schedule_view_controller" when that builds a ScheduleViewController, else null.
    static ScheduleViewController *loadFromStoryboard();

    NSHoverButton *settingButton() const { return m_settingButton; }
    NSImageView *avatarImageView() const { return m_avatarImageView; }
    QLabel *nameLabel() const { return m_nameLabel; }
    ScheduleTableView *tableView() const { return m_tableView; }
    NSHoverButton *downResourcesButton() const { return m_downResourcesButton; }
    NSHoverButton *reloadButton() const { return m_reloadButton; }
    PieChartView *downloadProgressView() const { return m_downloadProgressView; }

    QWidget *rootController() const { return m_rootController; }
    void setRootController(QWidget *root) { m_rootController = root; }
    QObject *rootControllerObject() const { return m_rootController; }
    void setRootControllerObject(QObject *root) { m_rootController = qobject_cast<QWidget *>(root); }

    ScheduleTableViewDataSource *dataSource() const { return m_dataSource; }
    ScheduleTableViewDelegate *delegate() const { return m_delegate; }
    ScheduleHttpServices *scheduleHttpService() const { return m_scheduleHttpService; }
    WebURLHttpService *webURLHttpService() const { return m_webURLHttpService; }
    DispatchTimer *timer() const { return m_timer.get(); }
    bool isBackgroundRefresh() const { return m_isBackgroundRefresh; }

    const std::optional<QList<ScheduleDate>> &dates() const { return m_dates; }
    // Hands the days to the table, chooses the slot (see above) and updates the download button.
    void setDates(const std::optional<QList<ScheduleDate>> &dates);

    // Runs once, when the pane first shows: services, look, first load, timer, observers.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }

    bool isAllDownloaded() const;
    void updateDownloadButton();
    // Every (path, local) pair of every listed slot; none without a timetable.
    std::optional<QList<ResourcePair>> resourcePaths() const;

    void settingHandle();
    void avatarButtonHandle();
    void reloadButtonHandle();
    void showSettingAboutView();
    void downloadHandle();
    void downloadAllLessonResources();
    // A foreground load shows the overlay; a background one is skipped while a query is pending.
    void reload(bool isBackground);

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureOutlets();
    void configureUI();
    void addNotificationObserver();
    // Opens the settings sheet on the main window, on `selectedRow` when one is given.
    void presentSettings(std::optional<int> selectedRow);
    void personalCentreAnswer(const std::optional<QJsonValue> &data);
    void downloadAllEnded(DownloadAllEnd end);
    // The flat row of a place, -1 when the table has none.
    int flatRow(const NSIndexPath &indexPath) const;
    std::optional<NSIndexPath> findSlot(const std::optional<QString> &lessonId,
                                        const std::optional<NSIndexPath> &previous) const;

    QPointer<NSHoverButton> m_settingButton;
    QPointer<NSImageView> m_avatarImageView;
    QPointer<QLabel> m_nameLabel;
    QPointer<ScheduleTableView> m_tableView;
    QPointer<NSHoverButton> m_downResourcesButton;
    QPointer<NSHoverButton> m_reloadButton;
    QPointer<PieChartView> m_downloadProgressView;
    QPointer<QWidget> m_rootController;

    ScheduleTableViewDataSource *m_dataSource;
    ScheduleTableViewDelegate *m_delegate;
    ScheduleHttpServices *m_scheduleHttpService;
    SynchDownloadService *m_downloadService;
    WebURLHttpService *m_webURLHttpService;
    bool m_isBackgroundRefresh = false;
    std::shared_ptr<DispatchTimer> m_timer;
    std::optional<QList<ScheduleDate>> m_dates;
    bool m_viewLoaded = false;
};
