#pragma once
// A courseware row's download of its file through the row's own service, with the progress shown
// as the row's fill.

#include "general/http/HttpDataError.h"

#include <QString>

#include <functional>
#include <optional>

class DownloadService;
class LearnButton;
class LearnProgressView;
class QObject;

namespace LearnCoursewareDownload {

// Fetches `url` to `path` through `service`, filling `fill` as it goes. When the outcome arrives,
// `button` (which the row disabled for the transfer) is enabled again and `done` gets the error, if
// any; neither happens once `row` is gone.
void downloadWithFill(QObject *row, DownloadService *service, LearnButton *button, LearnProgressView *fill,
                      const QString &url, const QString &path,
                      std::function<void(const std::optional<HttpError> &error)> done,
                      const QString &checksum = QString());

} // namespace LearnCoursewareDownload
