#pragma once
// One row of the video courseware panel: the video's cover with its title. It downloads the video
// and its sound file side by side, then opens the video in a player window that is shared with
// the class while the sound file is mixed into the call.
// State: 0 not downloaded, 1 ready, 2 a player window was opened from the row.

#include <QPointer>
#include <QString>
#include <QWidget>

class ClassroomSession;
class DownloadService;
class LearnButton;
class LearnProgressView;
class LearnVideoPlayController;
class NSImageView;
class QLabel;

class LearnVideoUnitView : public QWidget
{
    Q_OBJECT
public:
    // A row of the given class's video panel.
    LearnVideoUnitView(ClassroomSession &session, int state, QWidget *parent = nullptr);
    ~LearnVideoUnitView() override;

    int state() const { return m_state; }
    // Lays the row out for the state (0, 1 or 2; another value keeps the layout) and has its list
    // stack the rows again.
    void setState(int state);
    bool screenShareOn() const { return m_screenShareOn; }
    void setScreenShareOn(bool on) { m_screenShareOn = on; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString videoURL() const { return m_videoURL; }
    void setVideoURL(const QString &url);
    QString fileURL() const { return m_fileURL; }
    // The record's MD5 checksum, if any: the download is stored only when it matches.
    void setChecksum(const QString &checksum) { m_checksum = checksum; }
    void setFileURL(const QString &path);
    QString voiceURL() const { return m_voiceURL; }
    void setVoiceURL(const QString &url);
    QString voiceFileURL() const { return m_voiceFileURL; }
    void setVoiceFileURL(const QString &path);
    QString coverURL() const { return m_coverURL; }
    void setCoverURL(const QString &url) { m_coverURL = url; }

    DownloadService *downloadService() const { return m_downloadService; }
    LearnProgressView *progressView() const { return m_progressView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    LearnButton *playButton() const { return m_playButton; }
    LearnButton *downloadButton() const { return m_downloadButton; }
    NSImageView *coverImageView() const { return m_coverImageView; }
    // The last player window opened from the row; kept after it closes, until the next one.
    QWidget *videoWindow() const { return m_videoWindow; }
    // The player in that window.
    LearnVideoPlayController *videoController() const;

    // The window is shared once it has had time to show its first pictures.
    static constexpr int kShareDelayMs = 1000;
    // How long an opened window waits before it is shared (tests shorten it).
    void setShareDelay(int milliseconds) { m_shareDelayMs = milliseconds; }

    // Opens the player window for the downloaded video and, a second later, shares it with the
    // class while its sound file is mixed into the call.
    void playVideo();
    // The player window is closing: its player pauses, the row shows ready, and the share goes
    // back to the whole screen (with the share tool on) or ends; the video's sound stops.
    void windowWillClose();

signals:
    // The wait before sharing a window opened from the row is over, whether it was shared or not.
    void shareDelayPassed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClassroomSession &m_session;
    void download();
    void playClicked();
    void updateLogLabels();
    void shareWindow(QWidget *window);

    int m_state;
    DownloadService *m_downloadService;
    bool m_screenShareOn = false;
    QString m_title;
    LearnProgressView *m_progressView;
    QLabel *m_titleLabel;
    LearnButton *m_playButton;
    LearnButton *m_downloadButton;
    QString m_videoURL;
    QString m_fileURL;
    QString m_checksum;
    QString m_voiceURL;
    QString m_voiceFileURL;
    NSImageView *m_coverImageView;
    QWidget *m_shade;
    QString m_coverURL;
    QPointer<QWidget> m_videoWindow;
    int m_shareDelayMs = kShareDelayMs;
};
