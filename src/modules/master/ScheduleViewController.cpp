#include "modules/master/ScheduleViewController.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/http/SynchDownloadService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/Color.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/PieChartView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"
#include "modules/login/manager/UserProfile.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/JsonShape.h"
#include "modules/master/LogText.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"
#include "modules/master/ScheduleTimeCell.h"
#include "modules/master/WebAddress.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QGraphicsDropShadowEffect *shadow(QWidget *owner, qreal blur)
{
    auto *effect = new QGraphicsDropShadowEffect(owner);
    effect->setOffset(0, 0);
    effect->setColor(Color::initWithRgb(ScheduleUX::shadowColor, ScheduleUX::shadowAlpha));
    effect->setBlurRadius(blur);
    return effect;
}

} // namespace

ScheduleViewController::ScheduleViewController(QWidget *parent)
    : QWidget(parent)
    , m_dataSource(new ScheduleTableViewDataSource(this))
    , m_delegate(new ScheduleTableViewDelegate(this))
    , m_scheduleHttpService(new ScheduleHttpServices(this))
    , m_downloadService(new SynchDownloadService(this))
    , m_webURLHttpService(new WebURLHttpService(this))
{
    setObjectName(QString::fromLatin1(ScheduleUX::storyboardIdentifier));
    setMinimumWidth(300);
    configureOutlets();
}

ScheduleViewController::~ScheduleViewController()
{
    logDebug(QStringLiteral("ScheduleViewController deinit"));
    NotificationCenter::instance().removeObserver(this);
}

ScheduleViewController *ScheduleViewController::loadFromStoryboard()
{
    QWidget *made = Storyboard::instantiateController(QStringLiteral("Master"),
                                                      QString::fromLatin1(ScheduleUX::storyboardIdentifier));
    if (auto *controller = qobject_cast<ScheduleViewController *>(made))
        return controller;
    delete made;
    return nullptr;
}

// --- outlets and look -------------------------------------------------------------------------

void ScheduleViewController::configureOutlets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(28, 24, 20, 18);
    headerLayout->setSpacing(14);
    const int side = ScheduleUX::avatarSide;
    m_avatarImageView = new NSImageView(header);
    m_avatarImageView->setObjectName(QStringLiteral("avatarImageView"));
    m_avatarImageView->setFixedSize(side, side);
    m_avatarImageView->setCornerRadius(side / 2.0);
    m_avatarImageView->setCursor(Qt::PointingHandCursor);
    m_avatarImageView->setAspectFillImageWithRemote(UserProfile::shared().avatar(),
                                                    QStringLiteral("schedule_defaultAvatar"), QSize(side, side));
    m_avatarImageView->installEventFilter(this);
    headerLayout->addWidget(m_avatarImageView);

    m_nameLabel = new QLabel(header);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(ViewStyle::pingFang(18));
    m_nameLabel->setStyleSheet(QStringLiteral("color: #2f3244;"));
    m_nameLabel->setText(UserProfile::shared().nickname());
    headerLayout->addWidget(m_nameLabel, 1);

    m_settingButton = new NSHoverButton(header);
    m_settingButton->setObjectName(QStringLiteral("settingButton"));
    m_settingButton->setFixedSize(32, 32);
    m_settingButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting")));
    m_settingButton->setToolTip(Localized(QStringLiteral("Schedule.Setting")));
    m_settingButton->setMouseEnterHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting_hover")));
    });
    m_settingButton->setMouseExitedHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting")));
    });
    connect(m_settingButton, &QPushButton::clicked, this, [this] { settingHandle(); });
    headerLayout->addWidget(m_settingButton, 0, Qt::AlignTop);
    layout->addWidget(header);

    m_tableView = new ScheduleTableView(this);
    m_tableView->registerCell(QString::fromLatin1(ScheduleDateCell::identifier), [] { return new ScheduleDateCell; });
    m_tableView->registerCell(QString::fromLatin1(ScheduleTimeCell::identifier), [] { return new ScheduleTimeCell; });
    m_tableView->registerCell(QString::fromLatin1(EmptyScheduleCell::identifier), [] { return new EmptyScheduleCell; });
    layout->addWidget(m_tableView, 1);

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(28, 14, 28, 22);
    m_reloadButton = new NSHoverButton(footer);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setFixedSize(140, 40);
    m_reloadButton->setBackgroundColor(Qt::white);
    m_reloadButton->setCornerRadius(ScheduleUX::reloadCornerRadius);
    ViewDecorations::setTitle(m_reloadButton, Localized(QStringLiteral("Schedule.Reload")),
                              Color::initWithRgb(0x2f3244), ViewStyle::pingFang(14));
    m_reloadButton->setGraphicsEffect(shadow(m_reloadButton, ScheduleUX::restingShadowBlur));
    m_reloadButton->setMouseEnterHandle([](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (!button)
            return;
        button->setBackgroundColor(Color::initWithRgb(ScheduleUX::reloadHoverColor));
        button->setGraphicsEffect(shadow(button, ScheduleUX::hoverShadowBlur));
    });
    m_reloadButton->setMouseExitedHandle([](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (!button)
            return;
        button->setBackgroundColor(Qt::white);
        button->setGraphicsEffect(shadow(button, ScheduleUX::restingShadowBlur));
    });
    connect(m_reloadButton, &QPushButton::clicked, this, [this] { reloadButtonHandle(); });
    footerLayout->addWidget(m_reloadButton);
    footerLayout->addStretch(1);

    auto *downloadBox = new QWidget(footer);
    downloadBox->setFixedSize(40, 40);
    m_downResourcesButton = new NSHoverButton(downloadBox);
    m_downResourcesButton->setObjectName(QStringLiteral("downResourcesButton"));
    m_downResourcesButton->setGeometry(0, 0, 40, 40);
    m_downResourcesButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    m_downResourcesButton->setToolTip(Localized(QStringLiteral("Schedule.DownloadAll")));
    const QPointer<ScheduleViewController> weak(this);
    m_downResourcesButton->setMouseEnterHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download_hover")));
    });
    m_downResourcesButton->setMouseExitedHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    });
    connect(m_downResourcesButton, &QPushButton::clicked, this, [this] { downloadHandle(); });
    m_downloadProgressView = new PieChartView(downloadBox);
    m_downloadProgressView->setObjectName(QStringLiteral("downloadProgressView"));
    m_downloadProgressView->setGeometry(0, 0, 40, 40);
    // The ring shows the download; clicks go through to the button beneath.
    m_downloadProgressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_downloadProgressView->hide();
    footerLayout->addWidget(downloadBox);
    layout->addWidget(footer);
}

void ScheduleViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void ScheduleViewController::viewDidLoad()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    m_scheduleHttpService->setDelegate(this);
    m_webURLHttpService->setDelegate(this);
    configureUI();
    addNotificationObserver();
}

void ScheduleViewController::configureUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::initWithRgb(0xf5f5f5, 0.9f));
    setPalette(palette);
    m_tableView->setTableDelegate(m_delegate);
    m_tableView->setDataSource(m_dataSource);
    reload(false);
    const QPointer<ScheduleViewController> weak(this);
    m_timer = DispatchTimer::create(ScheduleUX::refreshInterval, true, [weak](DispatchTimer &) {
        logInfo(QStringLiteral("定时刷新schedule列表"));
        if (weak)
            weak->reload(true);
    });
    m_timer->start();
}

void ScheduleViewController::addNotificationObserver()
{
    NotificationCenter::instance().addObserver(NotificationName::ShowSettingViewControllerWithAboutTag, this,
                                               [this](const Notification &) { showSettingAboutView(); });
}

bool ScheduleViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatarImageView && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_avatarImageView->rect().contains(mouse->position().toPoint())) {
            avatarButtonHandle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the timetable and its selection ------------------------------------------------------------

int ScheduleViewController::flatRow(const NSIndexPath &indexPath) const
{
    qint64 row = 0;
    for (qint64 section = 0; section < indexPath.section; ++section)
        row += m_dataSource->numberOfRowsInSection(section);
    if (indexPath.row >= m_dataSource->numberOfRowsInSection(indexPath.section))
        return -1;
    return int(row + indexPath.row);
}

std::optional<NSIndexPath> ScheduleViewController::findSlot(const std::optional<QString> &lessonId,
                                                            const std::optional<NSIndexPath> &previous) const
{
    if (!m_dates)
        return std::nullopt;
    if (lessonId && !lessonId->isEmpty()) {
        for (qint64 section = 0; section < m_dates->size(); ++section) {
            const std::optional<QList<ScheduleTime>> &times = m_dates->at(section).times;
            for (qint64 index = 0; times && index < times->size(); ++index) {
                if (times->at(index).id == lessonId)
                    return NSIndexPath{section, index + 1};
            }
        }
        return std::nullopt;
    }
    // A slot without id can only be recognised by its place.
    if (previous) {
        const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous);
        if (slot && slot->id.value_or(QString()).isEmpty())
            return previous;
    }
    return std::nullopt;
}

void ScheduleViewController::setDates(const std::optional<QList<ScheduleDate>> &dates)
{
    const std::optional<NSIndexPath> previous = m_delegate->selectedIndexPath();
    std::optional<QString> previousLesson;
    bool hadSlot = false;
    if (previous) {
        if (const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous)) {
            previousLesson = slot->id.value_or(QString());
            hadSlot = true;
        }
    }

    m_dates = dates;
    m_dataSource->setDates(dates);
    m_delegate->setDates(dates);
    const std::optional<NSIndexPath> followed = hadSlot ? findSlot(previousLesson, previous) : std::nullopt;
    if (!m_isBackgroundRefresh && m_dates && !m_dates->isEmpty()) {
        if (followed) {
            m_delegate->setSelectedIndexPath(followed);
        } else {
            const qint64 index = m_dates->first().firstBookedIndex().value_or(0);
            m_delegate->setSelectedIndexPath(NSIndexPath{0, index + 1});
        }
    } else {
        m_delegate->setSelectedIndexPathQuietly(followed);
    }
    const std::optional<NSIndexPath> &selected = m_delegate->selectedIndexPath();
    m_tableView->selectRow(selected ? flatRow(*selected) : -1);
    updateDownloadButton();
}

bool ScheduleViewController::isAllDownloaded() const
{
    if (!m_dates)
        return true;
    for (const ScheduleDate &day : *m_dates) {
        if (!day.isDownloaded())
            return false;
    }
    return true;
}

void ScheduleViewController::updateDownloadButton()
{
    const bool done = isAllDownloaded();
    m_downResourcesButton->setImage(
        ViewStyle::namedImage(done ? QStringLiteral("lesson_loaded") : QStringLiteral("schedule_download")));
    m_downResourcesButton->setEnabled(!done);
    m_tableView->reloadData();
}

std::optional<QList<ResourcePair>> ScheduleViewController::resourcePaths() const
{
    if (!m_dates)
        return std::nullopt;
    QList<ResourcePair> pairs;
    for (const ScheduleDate &day : *m_dates)
        pairs += day.resourcePaths();
    return pairs;
}
