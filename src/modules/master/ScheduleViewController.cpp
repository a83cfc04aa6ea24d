/*
 * Runs the timetable pane: it builds the header, table and footer, loads the days over HTTP and
 * reloads them on a timer. The first show connects the services and starts the first load.
 * Reloads, whether from the button, the timer or the retry after a lost connection, pass through
 * reload, which records in m_isBackgroundRefresh whether the answer may announce a slot. Answers
 * come back through the two HTTP callbacks, and new or cleared days go through setDates to the
 * selection and the download button.
 */
#include "modules/master/ScheduleViewController.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/http/SynchDownloadService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/Color.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleSlotSelection.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"
#include "modules/master/ScheduleTimeCell.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QVBoxLayout>

namespace {

// A zero offset spreads the shadow evenly around the widget. Each call makes a new effect, because
// a widget owns the effect it is given and deletes the one it replaces.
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
    // Creates m_tableView, which the selection object on the next line is given; the two cannot
    // change places.
    configureOutlets();
    m_selection = new ScheduleSlotSelection(m_dataSource, m_delegate, m_tableView, this);
}

ScheduleViewController::~ScheduleViewController()
{
    logDebug(QStringLiteral("ScheduleViewController deinit"));
    // The registered handler captures this object, so it must be gone from the notification centre
    // before the object is.
    NotificationCenter::instance().removeObserver(this);
}

// Gives the controller made from the storyboard, or null when the result is missing or of another
// class; an object of another class is deleted here instead of being leaked.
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
    m_header = new ScheduleProfileHeader(*this);
    layout->addWidget(m_header);

    m_tableView = new ScheduleTableView(this);
    // Only factories are registered; a cell is built when a row of its kind is first painted. The
    // identifiers must be the ones the delegate asks for, otherwise it gets no cell and the row
    // stays blank.
    m_tableView->registerCell(QString::fromLatin1(ScheduleDateCell::identifier), [] { return new ScheduleDateCell; });
    m_tableView->registerCell(QString::fromLatin1(ScheduleTimeCell::identifier), [] { return new ScheduleTimeCell; });
    m_tableView->registerCell(QString::fromLatin1(EmptyScheduleCell::identifier), [] { return new EmptyScheduleCell; });
    // The stretch of 1 gives the table the height that header and footer leave over.
    layout->addWidget(m_tableView, 1);
    layout->addWidget(makeFooter());
}

QWidget *ScheduleViewController::makeFooter()
{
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
    // Both hover handlers work on the view passed in and capture nothing, so they hold no pointer
    // to the controller. Entering tightens the shadow from a blur of 12 to 6 and greys the button;
    // leaving restores both.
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
    m_downloadAll = new ScheduleDownloadAll(*this, footer);
    footerLayout->addWidget(m_downloadAll);
    return footer;
}

// A show event comes each time the pane appears again, so the one-time set-up is guarded by a flag
// in viewDidLoad.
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
    // Both services need their receiver before configureUI, which already starts the first query.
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
    // The first load is a foreground one: it may show the progress HUD and its answer chooses and
    // announces a slot.
    reload(false);
    // The timer's callback can run after the pane is gone, so it holds a weak pointer and tests it
    // before reloading.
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

// --- the timetable ---------------------------------------------------------------------------------

void ScheduleViewController::setDates(const std::optional<QList<ScheduleDate>> &dates)
{
    m_dates = dates;
    // The flag belongs to the load being answered: after a foreground load the selection may
    // choose and announce a slot, after a background load it only follows the old one.
    m_selection->setDates(dates, !m_isBackgroundRefresh);
    updateDownloadButton();
}

void ScheduleViewController::reloadButtonHandle()
{
    logInfo(QStringLiteral("刷新schedule列表"));
    reload(false);
}

// Starts a query for the days. A foreground call goes ahead even while another query is pending,
// whereas a background call gives way to it and leaves the flag untouched.
void ScheduleViewController::reload(bool isBackground)
{
    // A quiet reload never replaces a pending query: that one may be a foreground load whose
    // answer still has to choose the slot.
    if (isBackground && m_scheduleHttpService->request())
        return;
    // Only a foreground load covers the screen with the HUD. It is tied to the schedule service,
    // and the answer handlers dismiss it with the same pair of arguments.
    if (!isBackground && m_rootController)
        ViewController::showHUD(m_rootController, m_scheduleHttpService);
    // Set before the query starts, since setDates reads it when the answer arrives.
    m_isBackgroundRefresh = isBackground;
    m_scheduleHttpService->getSchedule();
}

// --- answers: the personal centre's to the header, the timetable's here ---------------------------

void ScheduleViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                                  const std::optional<QNetworkRequest> &,
                                                                  const std::optional<QJsonValue> &data)
{
    // Both services report to this object, so the sender decides who handles the answer; whatever
    // is not from the web URL service counts as a timetable answer.
    if (service == m_webURLHttpService)
        m_header->personalCentreSucceeded(data);
    else
        scheduleSucceeded(data);
}

void ScheduleViewController::httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                                        const HttpError &error)
{
    if (service == m_webURLHttpService)
        m_header->personalCentreFailed(error);
    else
        scheduleFailed(error);
}

// Takes away the HUD and any no-data view, then replaces the days. An empty array gives an empty
// list and anything but an array gives no list; in both cases the selection is cleared without an
// announcement.
void ScheduleViewController::scheduleSucceeded(const std::optional<QJsonValue> &data)
{
    logInfo(QStringLiteral("刷新课表成功!"));
    if (m_rootController) {
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
        ViewController::dismissNoDataView(m_rootController);
    }
    if (data && data->isArray()) {
        QList<ScheduleDate> days;
        for (const QJsonValue &element : data->toArray())
            days.append(ScheduleDate(element));
        setDates(days);
    } else {
        logError(QStringLiteral("无法解析课表数据"));
        setDates(std::nullopt);
    }
}

// Sorts failures by what should remain on screen. A cancelled query changes nothing, "not found"
// empties the timetable, and a missing connection offers a retry. The last two of these and other
// failures first dismiss the HUD; except for "not found", the days already shown are kept.
void ScheduleViewController::scheduleFailed(const HttpError &error)
{
    logError(QStringLiteral("刷新课表失败, error = %1").arg(error.description()));
    // A query cancelled by a newer one: the newer one owns the screen.
    if (!error.isDataError() && error.code() == HttpErrorCode::Login::cancelled)
        return;
    // Comes after the test for cancellation, because by then the HUD stands for the newer query.
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
    const HttpDataError *dataError = error.dataError();
    // "Not found" is an answer about the data, namely that there are no bookings, so the old days
    // are cleared as after a successful load.
    if (dataError && dataError->code == HttpErrorCode::Schedule::notFound) {
        setDates(std::nullopt);
        if (m_rootController) {
            ViewController::dismissNoDataView(m_rootController);
            // The HTTP layer reads a missing message as an empty one.
            const QString message = dataError->message.value_or(QString());
            ViewController::showHUDTextOnly(m_rootController,
                                            message.isEmpty() ? QStringLiteral("暂无预约数据") : message, 1);
        }
        return;
    }
    // Data errors are excluded first, so that a code sent with the data is not compared with the
    // connection codes.
    if (!dataError && error.code() == HttpErrorCode::Login::notConnected) {
        logInfo(QStringLiteral("无网络导致获取预约课程失败"));
        if (m_rootController) {
            // The retry handler stays with the no-data view, which may outlast this pane, hence
            // the weak pointer. A retry is a foreground load and its success removes the view.
            const QPointer<ScheduleViewController> weak(this);
            ViewController::showNoDataView(m_rootController, ViewController::EmptyDataType::noNetwork, {}, std::nullopt,
                                           std::nullopt, [weak] {
                                               if (weak)
                                                   weak->reload(false);
                                           });
        }
        return;
    }
    // Other failures say nothing about the connection, so a no-network view left from an earlier
    // attempt is taken down.
    if (m_rootController)
        ViewController::dismissNoDataView(m_rootController);
}
