/*
 * Shows the avatar, nickname and settings button, and carries out what clicks on them ask for.
 * Settings go through SettingPresenter. An avatar click puts up an overlay and asks the pane's
 * WebURLHttpService for an address; the answer comes back through personalCentreSucceeded() or
 * personalCentreFailed(), and both take the overlay down. Avatar and nickname are read from
 * UserProfile once, in the constructor, so a later profile change does not show here by itself.
 */
#include "modules/master/ScheduleProfileHeader.h"

#include "general/http/WebURLHttpService.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/ViewController.h"
#include "general/views/ViewStyle.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/login/manager/UserProfile.h"
#include "modules/master/JsonShape.h"
#include "modules/master/ScheduleUX.h"
#include "modules/master/ScheduleViewController.h"
#include "modules/master/WebAddress.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>

ScheduleProfileHeader::ScheduleProfileHeader(ScheduleViewController &pane) : QWidget(&pane), m_pane(pane)
{
    auto *headerLayout = new QHBoxLayout(this);
    headerLayout->setContentsMargins(28, 24, 20, 18);
    headerLayout->setSpacing(14);
    const int side = ScheduleUX::avatarSide;
    m_avatarImageView = new NSImageView(this);
    m_avatarImageView->setObjectName(QStringLiteral("avatarImageView"));
    m_avatarImageView->setFixedSize(side, side);
    // A radius of half the side turns the square into a circle.
    m_avatarImageView->setCornerRadius(side / 2.0);
    m_avatarImageView->setCursor(Qt::PointingHandCursor);
    m_avatarImageView->setAspectFillImageWithRemote(UserProfile::shared().avatar(),
                                                    QStringLiteral("schedule_defaultAvatar"), QSize(side, side));
    // Clicks on the avatar reach this header through eventFilter().
    m_avatarImageView->installEventFilter(this);
    headerLayout->addWidget(m_avatarImageView);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // A nickname such as "<b>A</b>" is shown as typed, not rendered.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(ViewStyle::pingFang(18));
    m_nameLabel->setStyleSheet(QStringLiteral("color: #2f3244;"));
    m_nameLabel->setText(UserProfile::shared().nickname());
    // The stretch of 1 gives the label the spare width, which pushes the settings button to the
    // right edge.
    headerLayout->addWidget(m_nameLabel, 1);

    m_settingButton = new NSHoverButton(this);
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
}

bool ScheduleProfileHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatarImageView && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that was pressed even when the pointer has left it.
        // The bounds check therefore lets a user drag off the avatar to abandon the click.
        if (mouse->button() == Qt::LeftButton && m_avatarImageView->rect().contains(mouse->position().toPoint())) {
            avatarButtonHandle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScheduleProfileHeader::settingHandle()
{
    logInfo(QStringLiteral("前往设置页面"));
    presentSettings(std::nullopt);
}

void ScheduleProfileHeader::showSettingAboutView()
{
    // The About page, not the first one: that is the device test, which turns camera and
    // microphone on.
    presentSettings(2);
}

void ScheduleProfileHeader::presentSettings(std::optional<int> selectedRow)
{
    SettingPresenter::presentSettingViewController(&m_pane, selectedRow, false);
}

void ScheduleProfileHeader::avatarButtonHandle()
{
    logInfo(QStringLiteral("前往个人中心"));
    // The service is passed along with the root, and dismissHUD() passes the same pair, so the two
    // calls must stay matched. The request goes out even when there is no root to show the overlay
    // on.
    if (QWidget *root = m_pane.rootController())
        ViewController::showHUD(root, m_pane.webURLHttpService());
    m_pane.webURLHttpService()->getTeacherCenterURL();
}

void ScheduleProfileHeader::dismissHUD()
{
    if (QWidget *root = m_pane.rootController())
        ViewController::dismissHUDWithAnimated(root, m_pane.webURLHttpService(), false);
}

void ScheduleProfileHeader::personalCentreSucceeded(const std::optional<QJsonValue> &data)
{
    logInfo(QStringLiteral("获取个人中心地址成功!"));
    dismissHUD();
    // The address may carry a token: an unusable answer is logged by its shape only.
    std::optional<QUrl> url;
    if (data && data->isObject()) {
        const QJsonObject object = data->toObject();
        // One value that is not text spoils the whole answer: {"url": "x", "n": 1} is refused
        // although its url is text.
        bool allTexts = true;
        for (auto it = object.begin(); it != object.end(); ++it)
            allTexts = allTexts && it.value().isString();
        // An empty object leaves allTexts true, so the check on "url" itself is what turns it
        // away.
        if (allTexts && object.value(QStringLiteral("url")).isString())
            url = WebAddress::webURL(object.value(QStringLiteral("url")).toString());
    }
    // Reached without a url when there is no data, when it is not an object, when a value has the
    // wrong type, or when WebAddress::webURL() gives none.
    if (!url) {
        logError(QStringLiteral("无法解析数据 data = %1").arg(JsonShape::describe(data)));
        return;
    }
    logInfo(QStringLiteral("跳转到个人中心"));
    QDesktopServices::openUrl(*url);
}

void ScheduleProfileHeader::personalCentreFailed(const HttpError &error)
{
    // The overlay goes first; the failure itself is only logged, with no message to the user.
    dismissHUD();
    logError(QStringLiteral("获取个人中心地址失败!, error = %1").arg(error.description()));
}
