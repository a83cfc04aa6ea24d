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

class DeviceConfigurationViewController : public QWidget, public TestingValueDelegate {
    Q_OBJECT
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 520;

    explicit DeviceConfigurationViewController(QWidget *parent = nullptr);
    ~DeviceConfigurationViewController() override;

    static DeviceConfigurationViewController *loadFromStoryboard();

    NSHoverButton *closeButton() const { return closeButton_; }
    QWidget *prepareContainerView() const { return prepareContainerView_; }
    DeviceHoverButton *startTestingButton() const { return startTestingButton_; }
    QWidget *testingContainerView() const { return testingContainerView_; }
    RoundedView *segmentView() const { return segmentView_; }
    RoundedView *currentItemView() const { return currentItemView_; }
    qreal currentItemViewLeading() const { return currentItemViewLeading_; }
    QList<QLabel *> itemLabels() const { return itemLabels_; }
    QWidget *deviceContainerView() const { return deviceContainerView_; }
    DeviceTestPage *currentSubControlelr() const { return currentSubControlelr_; }

    qint64 currentIndex() const { return currentIndex_; }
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

    NSHoverButton *closeButton_;
    QWidget *prepareContainerView_;
    DeviceHoverButton *startTestingButton_;
    QWidget *testingContainerView_;
    RoundedView *segmentView_;
    RoundedView *currentItemView_;
    qreal currentItemViewLeading_ = 0;
    QList<QLabel *> itemLabels_;
    QWidget *deviceContainerView_;
    qint64 currentIndex_ = 0;
    QPointer<DeviceTestPage> currentSubControlelr_;
};
