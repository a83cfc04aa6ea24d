#pragma once
// One row of the settings' side list: its title in the colours of its state.

#include <QColor>
#include <QWidget>

class QLabel;

enum class SettingTitleState { normal, selected };

class SettingTitleCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *identifier = "setting_title_cell";
    static constexpr qreal normalHeight = 40.0;

    explicit SettingTitleCell(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return titleLabel_; }
    SettingTitleState state() const { return state_; }
    // Every assignment applies the state's colours.
    void setState(SettingTitleState state);
    QColor backgroundColor() const { return background_; }
    QColor textColor() const { return textColor_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void selectedStyle();
    void normalStyle();
    void applyTextColor();

    QLabel *titleLabel_;
    SettingTitleState state_ = SettingTitleState::normal;
    QColor background_ = Qt::transparent;
    QColor textColor_;
};
