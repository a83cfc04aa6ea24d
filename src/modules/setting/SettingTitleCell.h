#pragma once
// One row of the settings' side list: its title in the colours of its state.

#include <QColor>
#include <QWidget>

class QLabel;

enum class SettingTitleState { normal, selected };

class SettingTitleCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "setting_title_cell";
    static constexpr qreal normalHeight = 40.0;

    explicit SettingTitleCell(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    SettingTitleState state() const { return m_state; }
    // Every assignment applies the state's colours.
    void setState(SettingTitleState state);
    QColor backgroundColor() const { return m_background; }
    QColor textColor() const { return m_textColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void selectedStyle();
    void normalStyle();
    void applyTextColor();

    QLabel *m_titleLabel;
    SettingTitleState m_state = SettingTitleState::normal;
    QColor m_background = Qt::transparent;
    QColor m_textColor;
};
