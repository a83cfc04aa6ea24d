/*
 * Builds the speaker page, where a checkable button starts and stops the test sound and two
 * verdict buttons end the step. A click flips the button's checked state first; audioPlayHandle
 * then reads that state, starts or stops the sound, and changes picture and shadow to match.
 * Device callbacks refill the list through the chooser. Both verdicts stop the sound before the
 * answer is passed on.
 */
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
// Reuses the drop shadow the button already has, so a toggle changes just its values. The button
// takes ownership of a new effect and deletes the one it replaces, which is why nothing is freed
// here.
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

// The chooser is given the combo box, so m_audioCombox must stay declared before m_chooser in the
// class.
PlayerViewController::PlayerViewController(QWidget *parent)
    : DeviceTestPage(parent)
    , m_indictorView(new IndicatorView(this))
    , m_audioButton(new QPushButton(this))
    , m_infoLabel(makeLabel(Localized(QStringLiteral("Device.Test.Player.Info")), 14, QStringLiteral("#666666"), this))
    , m_audioCombox(makeComboBox(this))
    , m_chooser(new DeviceChooser(DeviceType::Speaker, m_audioCombox, this))
{
    setObjectName(QStringLiteral("PlayerViewController"));
    // The page keeps the wav sound at hand; the audible test runs in the media engine.
    m_playerSource = LearnTestUtil::soundFilePath(QStringLiteral("platform_audio_test_voice"), QStringLiteral("wav"));
    // A missing sound file is logged but does not keep the page from being built, since playback
    // goes through LearnTestUtil and not through this path.
    if (m_playerSource.isEmpty())
        logError(QStringLiteral("扬声器设备检测，初始化播放器失败"));

    const QString play = Localized(QStringLiteral("Device.Test.Player.Play"));
    m_indictorView->setTitle(play);
    // The bubble is sized once from the localized title, so a longer translation gets a wider
    // bubble. Rounding up keeps a fractional width from clipping the text.
    m_indictorView->setFixedSize(int(std::ceil(IndicatorView::sizeWith(play).width())), int(IndicatorUX::height));

    m_audioButton->setObjectName(QStringLiteral("audioButton"));
    // The checked state is the page's one record of whether the sound should be playing; there is
    // no separate flag to keep in step with it.
    m_audioButton->setCheckable(true);
    m_audioButton->setFlat(true);
    m_audioButton->setFixedSize(96, 96);
    m_audioButton->setIconSize(QSize(96, 96));
    m_audioButton->setCursor(Qt::PointingHandCursor);
    m_audioButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Gives the button its idle picture and creates its shadow effect before the page is first
    // shown.
    setAudioImage(false);
    // The clicked signal, unlike toggled, is not sent when code calls setChecked, so the sound
    // starts or stops on a click and not on a change of state from code.
    connect(m_audioButton, &QPushButton::clicked, this, [this] { audioPlayHandle(); });

    QVBoxLayout *column = contentLayout();
    column->addSpacing(20);
    column->addWidget(m_indictorView, 0, Qt::AlignHCenter);
    column->addWidget(m_audioButton, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_infoLabel);
    column->addSpacing(10);
    column->addWidget(m_audioCombox, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configureButtons(Localized(QStringLiteral("Device.Test.Player.Usable")),
                     Localized(QStringLiteral("Device.Test.Player.UnUsable")));

    m_chooser->setDeviceList(LearnTestUtil::speakerDeviceList());
}

PlayerViewController::~PlayerViewController()
{
    logDebug(QStringLiteral("PlayerViewController deinit"));
}

PlayerViewController *PlayerViewController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("player_controller"));
    auto *page = qobject_cast<PlayerViewController *>(widget);
    // Null here means either no widget or one of another class; the second must be freed, and
    // deleting null does nothing.
    if (!page)
        delete widget;
    return page;
}

qreal PlayerViewController::audioButtonShadowBlur() const
{
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(m_audioButton->graphicsEffect());
    // Without a drop shadow the blur reads as 0.
    return effect ? effect->blurRadius() : 0;
}

void PlayerViewController::setAudioImage(bool playing)
{
    // The picture shows what the next click will do, so the pause picture stands for a sound that
    // is playing.
    m_audioImageName = playing ? QStringLiteral("device_player_pause") : QStringLiteral("device_player_play");
    m_audioButton->setIcon(QIcon(ViewStyle::namedImage(m_audioImageName, QSize(96, 96))));
    setShadow(m_audioButton, playing ? PlayerUX::audio::pauseShadow() : PlayerUX::audio::playShadow());
}

void PlayerViewController::audioPlayHandle()
{
    // The toggle has switched when the click arrives: checked means the sound should play.
    if (m_audioButton->isChecked()) {
        LearnTestUtil::startSpeakerTest();
        setAudioImage(true);
    } else {
        LearnTestUtil::stopSpeakerTest();
        setAudioImage(false);
    }
}

void PlayerViewController::speakerDevicesChanged()
{
    m_chooser->setDeviceList(LearnTestUtil::speakerDeviceList());
}

// The sound is stopped first, so that it is already ending when the answer is handled. The stop is
// requested even if the button was never pressed.
void PlayerViewController::usableHandle()
{
    LearnTestUtil::stopSpeakerTest();
    answer(true);
}

// Keeps the same order as usableHandle: stop the sound, then report the negative verdict.
void PlayerViewController::unusableHandle()
{
    LearnTestUtil::stopSpeakerTest();
    answer(false);
}
