#pragma once
// The wizard's last step: one row per device with its verdict, a one-line summary, and the choice
// between finishing and testing again.

#include "modules/devicetest/DeviceTestPage.h"

#include <QHash>

class TestingResultView;

class DeviceReportViewController : public DeviceTestPage
{
    Q_OBJECT
public:
    explicit DeviceReportViewController(QWidget *parent = nullptr);
    ~DeviceReportViewController() override;

    static DeviceReportViewController *loadFromStoryboard();

    SegmentItemType type() const override { return SegmentItemType::report; }

    // The verdicts to show; read once, by viewDidLoad.
    QHash<SegmentItemType, bool> results;
    // Fills the rows and shows exactly one of the two summary lines.
    void viewDidLoad();

    TestingResultView *resultView(SegmentItemType type) const;
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *successLabel() const { return m_successLabel; }
    // Whether the summary says every device works.
    static bool allUsable(const QHash<SegmentItemType, bool> &results);

private:
    TestingResultView *m_playerResultView;
    TestingResultView *m_microPhoneResultView;
    TestingResultView *m_cameraResultView;
    QLabel *m_errorLabel;
    QLabel *m_successLabel;
};
