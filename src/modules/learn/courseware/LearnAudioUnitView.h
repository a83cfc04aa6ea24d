#pragma once
// One row of the audio courseware panel: downloads its file with a progress fill, then plays it
// in place through the player registry, which mixes it into the call (one audio at a time).
// State: 0 not downloaded, 1 ready, 2 playing; every assignment lays the row out again.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class ClassroomSession;
class DownloadService;
class LearnButton;
class LearnMediaAudioPlayer;
class LearnProgressView;
class QLabel;
class SilentAudioPlayer;
class QSlider;
class QTimer;

class LearnAudioUnitView : public QWidget
{
    Q_OBJECT
public:
    // A row of the given class's audio panel.
    LearnAudioUnitView(ClassroomSession &session, int state, QWidget *parent = nullptr);
    ~LearnAudioUnitView() override;

    int state() const { return m_state; }
    void setState(int state);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString audioURL() const { return m_audioURL; }
    void setAudioURL(const QString &url);
    QString fileURL() const { return m_fileURL; }
    // The record's MD5 checksum, if any: the download is stored only when it matches.
    void setChecksum(const QString &checksum) { m_checksum = checksum; }
    // The local path; reads the file's length into `end` and `duration`.
    void setFileURL(const QString &path);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *start() const { return m_start; }
    QLabel *end() const { return m_end; }
    QSlider *slider() const { return m_slider; }
    LearnButton *leftButton() const { return m_leftButton; }
    LearnButton *downloadButton() const { return m_downloadButton; }
    LearnProgressView *progressView() const { return m_progressView; }
    DownloadService *downloadService() const { return m_downloadService; }
    LearnMediaAudioPlayer *player() const { return m_player.get(); }
    QTimer *timer() const { return m_timer; }
    // Whole seconds of the local file; 0 when unknown.
    int duration() const { return m_duration; }
    QColor backgroundColor() const { return m_background; }

    void updateEndTime();
    void updateProgress();
    // The end of the file was reached.
    void audioPlayerDidFinishPlaying();
    // The classroom closed: the audio and its mixing stop; a later play opens a new player.
    void classClosed();

    static QString formatTimeWithTime(qint64 seconds);
    // Seconds rounded half away from zero; 0 for a negative length.
    static int roundedSeconds(qint64 milliseconds);
    // An address for the log: without query and fragment.
    static QString logAddress(const QString &url);

signals:
    // The total time was read (tests and the panel's screenshots wait for it).
    void endTimeUpdated(int seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClassroomSession &m_session;
    void download();
    void playOrPause();
    void playerFailed();
    void dropPlayer();
    void updateLogLabels();

    int m_state;
    QString m_title;
    QString m_audioURL;
    QString m_fileURL;
    QString m_checksum;
    QLabel *m_titleLabel;
    QLabel *m_start;
    QLabel *m_end;
    QSlider *m_slider;
    LearnButton *m_leftButton;
    LearnButton *m_downloadButton;
    LearnProgressView *m_progressView;
    DownloadService *m_downloadService;
    std::shared_ptr<LearnMediaAudioPlayer> m_player;
    // Players dropped during this turn of the event loop.
    std::vector<std::shared_ptr<LearnMediaAudioPlayer>> m_retired;
    QPointer<QTimer> m_timer;
    QPointer<SilentAudioPlayer> m_probe;
    int m_duration = 0;
    QColor m_background;
};
