#pragma once
// The download of every listed lesson's courseware from the foot of the timetable pane: its button
// (asks first, cancels a running download of all, turns to "lesson_loaded" once everything is
// there) with the progress ring over it. Success needs every file of the run on disk.

#include "general/views/NSHoverButton.h"
#include "general/views/PieChartView.h"
#include "models/ResourcePair.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ScheduleViewController;

class ScheduleDownloadAll : public QWidget
{
    Q_OBJECT
public:
    enum class DownloadAllEnd { cancelled, failed, succeeded };

    // `pane`: the listed days, where messages show, and the table to redraw.
    explicit ScheduleDownloadAll(ScheduleViewController &pane, QWidget *parent);

    NSHoverButton *downResourcesButton() const { return m_downResourcesButton; }
    PieChartView *downloadProgressView() const { return m_downloadProgressView; }

    bool isAllDownloaded() const;
    void updateDownloadButton();
    // Every (path, local) pair of every listed slot; none without a timetable.
    std::optional<QList<ResourcePair>> resourcePaths() const;

    void downloadHandle();
    void downloadAllLessonResources();

private:
    void downloadAllEnded(DownloadAllEnd end);
    void showTextOnly(const QString &text);

    ScheduleViewController &m_pane;
    QPointer<NSHoverButton> m_downResourcesButton;
    QPointer<PieChartView> m_downloadProgressView;
};
