#pragma once
// The lesson's courseware from the lesson pane: the download button opens the folder of a lesson
// whose files are all there, starts the download of the rest, or cancels this lesson's running
// download. A download belongs to the lesson it started for: its lines name that lesson, and the
// ring and the button change only while the pane still shows it.

#include "models/ResourcePair.h"
#include "modules/master/LessonPaneReaders.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class LessonPaneDetails;

class LessonPaneDownloads : public QObject
{
    Q_OBJECT
public:
    // `pane`: the lesson, its id and where messages show, read when used; `details`: the button and
    // the ring; `parent` owns this part.
    LessonPaneDownloads(LessonPaneReaders pane, LessonPaneDetails *details, QObject *parent);

    void downResourcesHandle();
    void downloadLessonResources();
    std::optional<QList<ResourcePair>> lessonResourcePaths() const;

private:
    enum class DownloadEnd { cancelled, failed, succeeded };

    void downloadEnded(const QString &startedFor, DownloadEnd end);

    LessonPaneReaders m_pane;
    LessonPaneDetails *m_details;
};
