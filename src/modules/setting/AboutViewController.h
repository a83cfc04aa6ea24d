#pragma once
// The About page: the running version and a check for a newer one, whose download page the
// teacher can open.

#include "general/http/HttpDelegate.h"

#include <QWidget>

class AlertView;
class QLabel;
class QPushButton;
class VersionHttpService;

class AboutViewController : public QWidget, public HttpCompletionDelegate {
    Q_OBJECT
public:
    explicit AboutViewController(QWidget *parent = nullptr);
    ~AboutViewController() override;

    static AboutViewController *loadFromStoryboard();

    QLabel *versionLabel() const { return versionLabel_; }
    QPushButton *updateButton() const { return updateButton_; }
    VersionHttpService *versionService() const { return versionService_; }

    void checkUpdateHandle();
    AlertView *showNoNewerVersionAlert();

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

private:
    QLabel *versionLabel_;
    QPushButton *updateButton_;
    VersionHttpService *versionService_;
};
