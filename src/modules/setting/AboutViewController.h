/*
 * Declares a widget that is also the delegate of its own version service, so checkUpdateHandle()
 * returns at once and the result arrives later through one of the two httpService... overrides.
 */
#pragma once
// The About page: the running version and a check for a newer one, whose download page the
// teacher can open.

#include "general/http/HttpDelegate.h"

#include <QWidget>

class AlertView;
class QLabel;
class QPushButton;
class VersionHttpService;

class AboutViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
public:
    explicit AboutViewController(QWidget *parent = nullptr);
    ~AboutViewController() override;

    // Returns null when the storyboard entry does not build this type.
    static AboutViewController *loadFromStoryboard();

    QLabel *versionLabel() const { return m_versionLabel; }
    QPushButton *updateButton() const { return m_updateButton; }
    VersionHttpService *versionService() const { return m_versionService; }

    void checkUpdateHandle();
    AlertView *showNoNewerVersionAlert();

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

private:
    QLabel *m_versionLabel;
    QPushButton *m_updateButton;
    // A child of the page that reports back to it, so neither the service nor its delegate needs
    // separate clean-up.
    VersionHttpService *m_versionService;
};
