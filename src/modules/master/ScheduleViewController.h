#pragma once
// The timetable pane, left in the main window: the teacher's header (ScheduleProfileHeader: avatar,
// nickname, settings), today's and tomorrow's lesson times by day with the chosen slot
// (ScheduleSlotSelection), a reload button, and the download of every listed lesson's courseware
// with its ring (ScheduleDownloadAll). It loads the timetable, reloads it quietly every 120 s, and
// hands each service's answer to the part it belongs to. Overlays and placeholders go on
// `rootController` (the main window's content), each overlay owned by the service whose answer
// takes it away.

#include "general/http/HttpDelegate.h"
#include "models/ResourcePair.h"
#include "models/ScheduleDate.h"
#include "modules/master/NSIndexPath.h"
#include "modules/master/ScheduleDownloadAll.h"
#include "modules/master/ScheduleProfileHeader.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleUX.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class DispatchTimer;
class ScheduleHttpServices;
class ScheduleSlotSelection;
class ScheduleTableViewDataSource;
class ScheduleTableViewDelegate;
class SynchDownloadService;
class WebURLHttpService;

class ScheduleViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
    // Set by the main window's split view; held weakly.
    Q_PROPERTY(QObject *rootController READ rootControllerObject WRITE setRootControllerObject)
public:
    explicit ScheduleViewController(QWidget *parent = nullptr);
    ~ScheduleViewController() override;

    // "Master"/"schedule_view_controller" when that builds a ScheduleViewController, else null.
    static ScheduleViewController *loadFromStoryboard();

    NSHoverButton *settingButton() const { return m_header->settingButton(); }
    NSImageView *avatarImageView() const { return m_header->avatarImageView(); }
    QLabel *nameLabel() const { return m_header->nameLabel(); }
    ScheduleTableView *tableView() const { return m_tableView; }
    NSHoverButton *downResourcesButton() const { return m_downloadAll->downResourcesButton(); }
    NSHoverButton *reloadButton() const { return m_reloadButton; }
    PieChartView *downloadProgressView() const { return m_downloadAll->downloadProgressView(); }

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
    // Hands the days to the table, chooses the slot and updates the download button.
    void setDates(const std::optional<QList<ScheduleDate>> &dates);

    // Runs once, when the pane first shows: services, look, first load, timer, observers.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }

    bool isAllDownloaded() const { return m_downloadAll->isAllDownloaded(); }
    void updateDownloadButton() { m_downloadAll->updateDownloadButton(); }
    std::optional<QList<ResourcePair>> resourcePaths() const { return m_downloadAll->resourcePaths(); }

    void settingHandle() { m_header->settingHandle(); }
    void avatarButtonHandle() { m_header->avatarButtonHandle(); }
    void reloadButtonHandle();
    void showSettingAboutView() { m_header->showSettingAboutView(); }
    void downloadHandle() { m_downloadAll->downloadHandle(); }
    void downloadAllLessonResources() { m_downloadAll->downloadAllLessonResources(); }
    // A foreground load shows the overlay; a background one is skipped while a query is pending.
    void reload(bool isBackground);

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void configureOutlets();
    QWidget *makeFooter();
    void configureUI();
    void addNotificationObserver();
    void scheduleSucceeded(const std::optional<QJsonValue> &data);
    void scheduleFailed(const HttpError &error);

    ScheduleProfileHeader *m_header = nullptr;
    QPointer<ScheduleTableView> m_tableView;
    QPointer<NSHoverButton> m_reloadButton;
    ScheduleDownloadAll *m_downloadAll = nullptr;
    QPointer<QWidget> m_rootController;

    ScheduleTableViewDataSource *m_dataSource;
    ScheduleTableViewDelegate *m_delegate;
    ScheduleHttpServices *m_scheduleHttpService;
    SynchDownloadService *m_downloadService;
    WebURLHttpService *m_webURLHttpService;
    ScheduleSlotSelection *m_selection = nullptr;
    bool m_isBackgroundRefresh = false;
    std::shared_ptr<DispatchTimer> m_timer;
    std::optional<QList<ScheduleDate>> m_dates;
    bool m_viewLoaded = false;
};
