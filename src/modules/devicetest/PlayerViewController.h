#pragma once
// The wizard's speaker step: the output device list, a play/stop toggle for the test sound, and
// the verdict.

#include "modules/devicetest/DeviceTestPage.h"
#include "modules/devicetest/PlayerUX.h"
#include "modules/learn/vendor/LearnTestDelegate.h"


class DeviceChooser;
class IndicatorView;
class QLabel;
class QPushButton;


class PlayerViewController : public DeviceTestPage, public LearnTestDelegate
{
    Q_OBJECT
public:
    explicit PlayerViewController(QWidget *parent = nullptr);
    ~PlayerViewController() override;

    // A new page from the scene "player_controller" of "Device".
    static PlayerViewController *loadFromStoryboard();

    SegmentItemType type() const override { return SegmentItemType::player; }

    IndicatorView *indictorView() const { return m_indictorView; }
    QPushButton *audioButton() const { return m_audioButton; }
    QComboBox *audioCombox() const { return m_audioCombox; }
    DeviceChooser *chooser() const { return m_chooser; }
    // The page's own copy of the wav sound; empty when the application has none.
    QString playerSource() const { return m_playerSource; }
    // The shadow blur the play button shows now (10 idle, 4 playing).
    qreal audioButtonShadowBlur() const;
    QString audioButtonImageName() const { return m_audioImageName; }

    void audioPlayHandle();
    void speakerDevicesChanged() override;

protected:
    void usableHandle() override;
    void unusableHandle() override;

private:
    void setAudioImage(bool playing);

    IndicatorView *m_indictorView;
    QPushButton *m_audioButton;
    QLabel *m_infoLabel;
    QComboBox *m_audioCombox;
    DeviceChooser *m_chooser;
    QString m_playerSource;
    QString m_audioImageName;
};
