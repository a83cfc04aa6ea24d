#pragma once
// The device-test wizard: a prepare page, then the speaker, microphone, camera and report steps
// under a segment bar. It ends itself: it stops every device test, posts
// "DeviceConfigurationFinishedNotification" and closes the sheet that holds it.

#include "modules/devicetest/DeviceTestPage.h"
#include "modules/devicetest/DeviceTestingProtocol.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DeviceHoverButton;
class NSHoverButton;
class QLabel;
class RoundedView;
class SegmentItem;

class DeviceConfigurationViewController : public QWidget, public TestingValueDelegate
{
    Q_OBJECT
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 520;

    explicit DeviceConfigurationViewController(QWidget *parent = nullptr);
    ~DeviceConfigurationViewController() override;

    static DeviceConfigurationViewController *loadFromStoryboard();

    NSHoverButton *closeButton() const { return m_closeButton; }
    QWidget *prepareContainerView() const { return m_prepareContainerView; }
    DeviceHoverButton *startTestingButton() const { return m_startTestingButton; }
    QWidget *testingContainerView() const { return m_testingContainerView; }
    RoundedView *segmentView() const { return m_segmentView; }
    RoundedView *currentItemView() const { return m_currentItemView; }
    qreal currentItemViewLeading() const { return m_currentItemViewLeading; }
    QList<QLabel *> itemLabels() const { return m_itemLabels; }
    QWidget *deviceContainerView() const { return m_deviceContainerView; }
    DeviceTestPage *currentSubControlelr() const { return m_currentSubControlelr; }

    qint64 currentIndex() const { return m_currentIndex; }
    // Every assignment moves the indicator and recolours the labels when the index is a step.
    void setCurrentIndex(qint64 index);

    void startTestingHandle();
    void closeHandle() { dismiss(); }
    static SegmentItem *segmentItemAt(qint64 index);
    void showSegment(SegmentItemType type);
    void deviceTesting(SegmentItemType type, bool usable) override;
    // Lets the current page go, stops every test, posts the notification, closes the sheet.
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeviceTestPage *makePage(SegmentItemType type);
    void removeCurrentPage();

    NSHoverButton *m_closeButton;
    QWidget *m_prepareContainerView;
    DeviceHoverButton *m_startTestingButton;
    QWidget *m_testingContainerView;
    RoundedView *m_segmentView;
    RoundedView *m_currentItemView;
    qreal m_currentItemViewLeading = 0;
    QList<QLabel *> m_itemLabels;
    QWidget *m_deviceContainerView;
    qint64 m_currentIndex = 0;
    QPointer<DeviceTestPage> m_currentSubControlelr;
};
