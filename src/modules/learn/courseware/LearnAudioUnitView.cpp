/*
 * Shows one audio resource as a row that is first downloaded, then played and paused. The state
 * drives the row: 0 waits for the download, 1 is ready or paused, 2 is playing; setState() redraws
 * it, while download(), playOrPause() and the player's signals move it between states. The player
 * is made on the first play and is started, paused and stopped through the session's players. The
 * length comes from a separate probe, run when the file path is set and again after a download.
 */
#include "modules/learn/courseware/LearnAudioUnitView.h"

#include "general/http/DownloadService.h"
#include "general/utils/Color.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnProgressView.h"
#include "general/views/LearnSlider.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/courseware/LearnCoursewareDownload.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "platform/media/SilentAudioPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

constexpr int kWidth = 280;

QLabel *makeLabel(QWidget *parent, int pointSize)
{
    // The size is applied in pixels, although the parameter speaks of points.
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pointSize);
    label->setFont(font);
    // A title containing markup characters is shown as it is written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QLabel *label, qint64 rgb)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(rgb));
    label->setPalette(palette);
}

void setButtonImage(LearnButton *button, const QString &name)
{
    // The image is cut to the button's present size, so the button must have been resized before
    // the first setState().
    const QPixmap image = ViewStyle::namedImage(name, button->size());
    button->setDefaultImage(image);
    button->setHighlightImage(image);
    button->setDisableAction(false);
}

} // namespace

// The state is only stored here. Size, colours, images and visibility come with a setState() call,
// and until then the row measures 0 x 0.
LearnAudioUnitView::LearnAudioUnitView(ClassroomSession &session, int state, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_state(state)
    , m_titleLabel(makeLabel(nullptr, 14))
    , m_start(makeLabel(nullptr, 10))
    , m_end(makeLabel(nullptr, 10))
    , m_slider(new LearnSlider)
    , m_leftButton(new LearnButton)
    , m_downloadButton(new LearnButton(ViewStyle::namedImage(QStringLiteral("download"), {30, 30}),
                                       ViewStyle::namedImage(QStringLiteral("download"), {30, 30})))
    , m_progressView(new LearnProgressView)
    , m_downloadService(new DownloadService(this))
    , m_background(Color::initWithRgb(0xF0F0F0))
{
    resize(0, 0);
    // Made the first child and therefore the lowest, so that the fill lies beneath the labels and
    // buttons added next.
    m_progressView->setParent(this);
    m_progressView->setColor(Color::initWithRgb(0xDCD2D2));
    m_progressView->setCorner(8);
    for (QWidget *w : {static_cast<QWidget *>(m_titleLabel), static_cast<QWidget *>(m_start),
                       static_cast<QWidget *>(m_end), static_cast<QWidget *>(m_slider),
                       static_cast<QWidget *>(m_leftButton), static_cast<QWidget *>(m_downloadButton)})
        w->setParent(this);
    m_start->setText(QStringLiteral("00:00"));
    m_end->setText(QStringLiteral("00:00"));
    m_end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setRange(0, 100);
    m_slider->setValue(0);
    // The slider only displays progress; the user cannot seek with it.
    m_slider->setEnabled(false);
    m_leftButton->resize(24, 24);
    m_leftButton->setTrackSensor(false);
    m_downloadButton->resize(30, 30);
    m_downloadButton->setTrackSensor(false);
    updateLogLabels();

    // The buttons' handlers hold a guarded pointer, so a click delivered after the row has gone
    // does nothing.
    QPointer<LearnAudioUnitView> self(this);
    m_leftButton->addClickWithHandler([self] {
        if (self)
            self->playOrPause();
    });
    m_downloadButton->addClickWithHandler([self] {
        if (self)
            self->download();
    });
    // Only the classroom's end stops a row: other windows closing change nothing.
    NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed, this,
                                               [this](const Notification &) { classClosed(); });
}

LearnAudioUnitView::~LearnAudioUnitView()
{
    // Done first, so that no class-closed notice reaches a row that is half taken down.
    // dropPlayer() only parks the player in m_retired, and its timer dies with the row, so the
    // list is emptied here.
    NotificationCenter::instance().removeObserver(this);
    dropPlayer();
    m_retired.clear();
}

void LearnAudioUnitView::updateLogLabels()
{
    m_leftButton->setLogLabel(QStringLiteral("音频播放: ") + m_fileURL);
    m_downloadButton->setLogLabel(QStringLiteral("音频下载: ") + logAddress(m_audioURL));
}

// Applies a state to the whole row. A value outside 0 to 2 is stored but leaves the look
// unchanged; a parent list is asked to update its frame either way.
void LearnAudioUnitView::setState(int state)
{
    m_state = state;
    if (state >= 0 && state <= 2) {
        // A row waiting for its download is 280 x 40 and has no times or slider; in states 1 and 2
        // it is 280 x 60, with a second line for them.
        const int height = state == 0 ? 40 : 60;
        setGeometry(0, 0, kWidth, height);
        m_background = Color::initWithRgb(state == 2 ? 0xDCDCDC : 0xF0F0F0);
        setTextColor(m_titleLabel, state == 2 ? 0xF06450 : 0x666666);
        m_start->setVisible(state != 0);
        m_end->setVisible(state != 0);
        m_slider->setVisible(state != 0);
        if (state != 0) {
            setTextColor(m_start, state == 2 ? 0x2F3244 : 0x666666);
            setTextColor(m_end, state == 2 ? 0x2F3244 : 0x666666);
        }
        m_downloadButton->setVisible(state == 0);
        m_progressView->setVisible(state == 0);
        static const char *const images[] = {"voice", "audio_ready", "audio_play"};
        setButtonImage(m_leftButton, QLatin1String(images[state]));

        // Placement follows the row's size.
        m_progressView->setGeometry(0, 0, kWidth, height);
        // The fill keeps to the row's rounded corners.
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, kWidth, height), 8, 8);
        m_progressView->setMask(QRegion(corners.toFillPolygon().toPolygon()));
        m_titleLabel->adjustSize();
        m_titleLabel->move(40, 10);
        m_start->setGeometry(40, 36, 30, 15);
        m_end->setGeometry(kWidth - 12 - 30, 36, 30, 15);
        const int sliderHeight = m_slider->sizeHint().height();
        // The end label starts at 280 - 42 = 238, so the slider is 238 - 10 - 80 = 148 wide and
        // runs from 80 to 228. With a height of 20 its top is 36 + 7 - 10 = 33, centred on the
        // time labels.
        m_slider->setGeometry(80, 36 + 15 / 2 - sliderHeight / 2, (kWidth - 42) - 10 - 80, sliderHeight);
        m_leftButton->move(10, height / 2 - 12);
        m_downloadButton->move(kWidth - 5 - 30, height / 2 - 15);
        update();
    }
    if (auto *list = qobject_cast<VideoListView *>(parentWidget()))
        list->updateFrame();
}

void LearnAudioUnitView::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
    m_titleLabel->adjustSize();
}

void LearnAudioUnitView::setAudioURL(const QString &url)
{
    m_audioURL = url;
    updateLogLabels();
}

// Each new path measures the length afresh; a path whose file does not exist yet shows 00:00 until
// download() has stored it.
void LearnAudioUnitView::setFileURL(const QString &path)
{
    m_fileURL = path;
    updateLogLabels();
    updateEndTime();
}

void LearnAudioUnitView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, m_background);
}

void LearnAudioUnitView::download()
{
    if (m_fileURL.isEmpty()) {
        // An address whose name cannot be stored under the resource folder has no local path.
        logError(QStringLiteral("音频下载失败: ") + logAddress(m_audioURL));
        return;
    }
    // Disabled before the transfer starts, so a second click does not start the same download
    // again.
    m_downloadButton->setEnabled(false);
    auto done = [this](const std::optional<HttpError> &error) {
        if (error) {
            logError(QStringLiteral("音频下载失败: ") + logAddress(m_audioURL));
            return;
        }
        logInfo(QStringLiteral("音频下载完成: ") + logAddress(m_audioURL));
        setState(1);
        // The probe run when the path was set found no file; now that the file is there, the
        // length can be read.
        updateEndTime();
    };
    LearnCoursewareDownload::downloadWithFill(this, m_downloadService, m_downloadButton, m_progressView, m_audioURL,
                                              m_fileURL, done, m_checksum);
}

// Switches between states 1 and 2; in state 0 there is nothing to play and the click is ignored.
// The player survives pauses and the end of the file, and is given up only on failure, at the end
// of the class or with the row.
void LearnAudioUnitView::playOrPause()
{
    if (m_state == 1) {
        // Set before the player is made, so playerFailed() returns the row to 1 in the same way
        // for a missing file and for a failure signalled later.
        setState(2);
        if (!m_player) {
            const QFileInfo info(m_fileURL);
            if (m_fileURL.isEmpty() || !info.isFile() || !info.isReadable()) {
                playerFailed();
                return;
            }
            // Created only for a readable file. The signals are connected before the player is
            // registered and started, so an early failure is not missed.
            m_player = std::make_shared<LearnMediaAudioPlayer>(QUrl::fromLocalFile(info.absoluteFilePath()));
            SilentAudioPlayer *media = m_player->player();
            connect(media, &SilentAudioPlayer::ended, this, &LearnAudioUnitView::audioPlayerDidFinishPlaying);
            connect(media, &SilentAudioPlayer::failed, this, &LearnAudioUnitView::playerFailed);
            m_timer = new QTimer(this);
            m_timer->setInterval(1000);
            connect(m_timer, &QTimer::timeout, this, &LearnAudioUnitView::updateProgress);
            m_session.players().addAudioPlayer(m_player);
        }
        // At once, then every second.
        m_timer->start();
        updateProgress();
        m_session.players().mutexPlayAudio(m_player.get());
    } else if (m_state == 2) {
        setState(1);
        if (m_player)
            m_session.players().pauseAudio(m_player.get());
    }
}

// Works with or without a player, as a missing file ends here before one is made. The stop comes
// before dropPlayer(), which clears m_player. Back in state 1, the next click tries again with a
// new player.
void LearnAudioUnitView::playerFailed()
{
    logError(QStringLiteral("初始化AVAudioPlayer异常: ") + logAddress(m_audioURL));
    if (m_player)
        m_session.players().stopAudio(m_player.get());
    dropPlayer();
    m_start->setText(QStringLiteral("00:00"));
    m_slider->setValue(0);
    setState(1);
}

// Gives up the timer and the player; does nothing for whichever is absent, so it can be called
// repeatedly.
void LearnAudioUnitView::dropPlayer()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
    }
    if (m_player) {
        // Disconnected before the stop, so that stopping cannot call back into this row.
        m_player->player()->disconnect(this);
        m_player->stop();
        m_session.players().audioPlayers.removeAll(m_player);
        // Released on the next turn, not inside the player's own signal (it may be what reported
        // the failure). The posted call holds no player: a call still queued when the application
        // ends is dropped under Qt's event-list lock, and a media player destroyed there would
        // wait for that same lock for ever.
        m_retired.push_back(std::move(m_player));
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    }
    m_player.reset();
}

void LearnAudioUnitView::updateProgress()
{
    if (!m_player)
        return;
    const qint64 length = m_player->player()->duration();
    const qint64 position = m_player->player()->position();
    // No length is known yet, or the file does not state one; this also keeps the division below
    // away from zero.
    if (length <= 0) {
        m_slider->setValue(0);
        m_start->setText(formatTimeWithTime(0));
        return;
    }
    // A position slightly past the reported length still counts as the end.
    const double fraction = std::clamp(double(position) / double(length), 0.0, 1.0);
    m_slider->setValue(int(100.0 * fraction));
    // The time follows the slider's whole percent, not the exact position: at 51 s of 200 s the
    // fraction is 0.255, the slider shows 25 and the label 00:50. While m_duration is still 0, the
    // label stays at 00:00.
    const auto elapsed = qint64(double(m_slider->value()) / 100.0 * m_duration);
    m_start->setText(formatTimeWithTime(elapsed));
}

void LearnAudioUnitView::updateEndTime()
{
    // A probe still at work belongs to an earlier call; deleting it keeps its late answer from
    // overwriting the new length.
    if (m_probe)
        delete m_probe;
    m_duration = 0;
    m_end->setText(formatTimeWithTime(0));
    const QFileInfo info(m_fileURL);
    // No file means no probe and no endTimeUpdated signal; the length stays 0.
    if (m_fileURL.isEmpty() || !info.isFile())
        return;
    // A player that only reads the length as the file loads; it opens no sound device.
    auto *probe = new SilentAudioPlayer(this);
    m_probe = probe;
    // Takes the first answer only: disconnecting the probe keeps a later signal from reporting
    // again. It may be running inside the probe's own signal, so the probe is deleted later and
    // not here.
    auto finish = [this, probe](qint64 milliseconds) {
        m_duration = roundedSeconds(milliseconds);
        m_end->setText(formatTimeWithTime(m_duration));
        probe->disconnect(this);
        probe->deleteLater();
        emit endTimeUpdated(m_duration);
    };
    connect(probe, &SilentAudioPlayer::durationChanged, this, [finish](qint64 ms) {
        if (ms > 0)
            finish(ms);
    });
    // Loaded without a length (a stream that does not say it): unknown.
    connect(probe, &SilentAudioPlayer::loaded, this, [finish, probe] {
        if (probe->duration() <= 0)
            finish(0);
    });
    connect(probe, &SilentAudioPlayer::failed, this, [finish] { finish(0); });
    // Set last, when all the signals are connected, so that no result can come before its
    // receiver.
    probe->setSource(info.absoluteFilePath());
}

// Returns the row to its start but keeps the player, which playOrPause() uses again on the next
// click and then restarts the timer.
void LearnAudioUnitView::audioPlayerDidFinishPlaying()
{
    if (m_timer)
        m_timer->stop();
    m_start->setText(QStringLiteral("00:00"));
    m_slider->setValue(0);
    setState(1);
    if (m_player)
        m_session.players().stopAudio(m_player.get());
    logInfo(QStringLiteral("音频播放完毕: ") + logAddress(m_audioURL));
}

void LearnAudioUnitView::classClosed()
{
    // Stopped through the session's players while it is still in their list; dropPlayer() takes it
    // out.
    if (m_player)
        m_session.players().stopAudio(m_player.get());
    dropPlayer();
}

// Hours appear only from one hour on: 65 gives 01:05 and 3725 gives 01:02:05. Negative values
// count as 0.
QString LearnAudioUnitView::formatTimeWithTime(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    auto two = [](qint64 n) { return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n); };
    QString text;
    if (hours >= 1)
        text = two(hours) + QLatin1Char(':');
    return text + two(minutes) + QLatin1Char(':') + two(rest);
}

int LearnAudioUnitView::roundedSeconds(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return 0;
    // Rounds to the nearest second, halves upward: 1499 gives 1 and 1500 gives 2, while a clip of
    // 400 ms gives 0.
    return int(std::lround(double(milliseconds) / 1000.0));
}

// Keeps the query and fragment out of the log: an address ending in a.mp3?x=1 is logged up to
// a.mp3. Text that is invalid or has no scheme is returned unchanged.
QString LearnAudioUnitView::logAddress(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.isRelative())
        return url;
    return parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}
