#pragma once
// The main window's content: the timetable (left) and the lesson pane (right). It covers itself
// while the network is unreachable, checks once for a newer application version and opens the
// device test the first time it comes on screen.

#include "general/http/HttpDelegate.h"

#include <QPointer>
#include <QWidget>

class QSplitter;
class VersionHttpService;

class SplitViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
public:
    explicit SplitViewController(QWidget *parent = nullptr);
    ~SplitViewController() override;

    QWidget *schedulePane() const { return m_schedulePane; }
    QWidget *lessonPane() const { return m_lessonPane; }
    VersionHttpService *appUpdateHttpService() const { return m_appUpdateHttpService; }

    bool shouldTestDevice() const;

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void configureUI();
    void configureSubController();
    void addNotificationObserver();
    void getAppNewerVersion();
    void configureDeviceTesting();
    void reachabilityDidChange(QObject *monitor);

    QSplitter *m_splitter = nullptr;
    QPointer<QWidget> m_schedulePane;
    QPointer<QWidget> m_lessonPane;
    VersionHttpService *m_appUpdateHttpService;
};
