/*
 * Runs one transfer for a courseware row, routing the service's progress to the row's fill and its
 * outcome to the row's button and callback.
 */
#include "modules/learn/courseware/LearnCoursewareDownload.h"

#include "general/http/DownloadService.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnProgressView.h"

#include <QPointer>

namespace LearnCoursewareDownload {

void downloadWithFill(QObject *row, DownloadService *service, LearnButton *button, LearnProgressView *fill,
                      const QString &url, const QString &path,
                      std::function<void(const std::optional<HttpError> &error)> done, const QString &checksum)
{
    // The button and the fill are captured as plain pointers, so this guard covers them too: both
    // must live as long as the row.
    QPointer<QObject> self(row);
    service->downloadFile(
        url, path,
        [self, fill](float progress) {
            if (self)
                fill->setProgress(progress);
        },
        [self, button, done = std::move(done)](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                               const std::optional<HttpError> &error) {
            if (!self)
                return;
            // Enabled before `done` runs, so `done` can still disable it again.
            button->setEnabled(true);
            done(error);
        },
        checksum);
}

} // namespace LearnCoursewareDownload
