#include "modules/devicetest/PlayerViewController.h"

#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/IndicatorView.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>


namespace {
void setShadow(QWidget *button, const PlayerUX::audio::Shadow &shadow)
{
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setColor(shadow.color);
    effect->setOffset(shadow.offset);
    effect->setBlurRadius(shadow.blurRadius);
}
} // namespace

PlayerViewController::PlayerViewController(QWidget *parent)
    : DeviceTestPage(parent), indictorView_(new IndicatorView(this)), audioButton_(new QPushButton(this)),
      infoLabel_(makeLabel(Localized(QStringLiteral("Device.Test.Player.Info")), 14, QStringLiteral("#666666"), this)),
      audioCombox_(makeComboBox(this)), chooser_(new DeviceChooser(DeviceType::Speaker, audioCombox_, this))
{
    setObjectName(QStringLiteral("PlayerViewController"));
    // The page keeps the wav sound at hand; the audible test runs in the media engine.
    playerSource_ = LearnTestUtil::soundFilePath(QStringLiteral("platform_audio_test_voice"), QStringLiteral("wav"));
    if (playerSource_.isEmpty())
        logError(QStringLiteral("扬声器设备检测，初始化播放器失败"));

    const QString play = Localized(QStringLiteral("Device.Test.Player.Play"));
    indictorView_->setTitle(play);
    indictorView_->setFixedSize(int(std::ceil(IndicatorView::sizeWith(play).width())), int(IndicatorUX::height));

    audioButton_->setObjectName(QStringLiteral("audioButton"));
    audioButton_->setCheckable(true);
    audioButton_->setFlat(true);
    audioButton_->setFixedSize(96, 96);
    audioButton_->setIconSize(QSize(96, 96));
    audioButton_->setCursor(Qt::PointingHandCursor);
    audioButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    setAudioImage(false);
    connect(audioButton_, &QPushButton::clicked, this, [this] { audioPlayHandle(); });

    QVBoxLayout *column = contentLayout();
    column->addSpacing(20);
    column->addWidget(indictorView_, 0, Qt::AlignHCenter);
    column->addWidget(audioButton_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(infoLabel_);
    column->addSpacing(10);
    column->addWidget(audioCombox_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configureButtons(Localized(QStringLiteral("Device.Test.Player.Usable")),
                     Localized(QStringLiteral("Device.Test.Player.UnUsable")));

    chooser_->setDeviceList(LearnTestUtil::speakerDeviceList());
}

PlayerViewController::~PlayerViewController() { logDebug(QStringLiteral("PlayerViewController deinit")); }

PlayerViewController *PlayerViewController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("player_controller"));
    auto *page = qobject_cast<PlayerViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

qreal PlayerViewController::audioButtonShadowBlur() const
{
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(audioButton_->graphicsEffect());
    return effect ? effect->blurRadius() : 0;
}

void PlayerViewController::setAudioImage(bool playing)
{
    audioImageName_ = playing ? QStringLiteral("device_player_pause") : QStringLiteral("device_player_play");
    audioButton_->setIcon(QIcon(ViewStyle::namedImage(audioImageName_, QSize(96, 96))));
    setShadow(audioButton_, playing ? PlayerUX::audio::pauseShadow() : PlayerUX::audio::playShadow());
}

void PlayerViewController::audioPlayHandle()
{
    // The toggle has switched when the click arrives: checked means the sound should play.
    if (audioButton_->isChecked()) {
        LearnTestUtil::startSpeakerTest();
        setAudioImage(true);
    } else {
        LearnTestUtil::stopSpeakerTest();
        setAudioImage(false);
    }
}

void PlayerViewController::speakerDevicesChanged() { chooser_->setDeviceList(LearnTestUtil::speakerDeviceList()); }

void PlayerViewController::usableHandle()
{
    LearnTestUtil::stopSpeakerTest();
    answer(true);
}

void PlayerViewController::unusableHandle()
{
    LearnTestUtil::stopSpeakerTest();
    answer(false);
}
