#pragma once
// The top of the timetable pane: the teacher's round avatar (a click opens the personal centre in
// the browser), the nickname, and the settings button (the settings sheet on the main window, on
// its About row when the menu asks for it).

#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"

#include <QJsonValue>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class HttpError;
class ScheduleViewController;

class ScheduleProfileHeader : public QWidget
{
    Q_OBJECT
public:
    // `pane`: the personal-centre service, where the overlay shows and what the settings open on.
    explicit ScheduleProfileHeader(ScheduleViewController &pane);

    NSHoverButton *settingButton() const { return m_settingButton; }
    NSImageView *avatarImageView() const { return m_avatarImageView; }
    QLabel *nameLabel() const { return m_nameLabel; }

    void settingHandle();
    void avatarButtonHandle();
    void showSettingAboutView();

    // The personal-centre address's answer, after the pane told it apart.
    void personalCentreSucceeded(const std::optional<QJsonValue> &data);
    void personalCentreFailed(const HttpError &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Opens the settings sheet on the main window, on `selectedRow` when one is given.
    void presentSettings(std::optional<int> selectedRow);
    void dismissHUD();

    ScheduleViewController &m_pane;
    QPointer<NSHoverButton> m_settingButton;
    QPointer<NSImageView> m_avatarImageView;
    QPointer<QLabel> m_nameLabel;
};
