#pragma once
// The no-data placeholder: a picture, one line of text and an optional retry button, centred.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"

namespace ImageDetailViewUX {
inline constexpr qreal buttonCornerRadius = 8;
inline constexpr qint64 buttonBackgroundColor = 0xff8278;
inline constexpr int buttonTitleFontSize = 14;
inline constexpr qint64 buttonNormalColor = 0xf06450;
inline constexpr qint64 buttonHoverColor = 0xff8278;
} // namespace ImageDetailViewUX

class ImageDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageDetailView(QWidget *parent = nullptr);
    // With the picture named `image` (none when there is no such picture), the text and the
    // button's title.
    ImageDetailView(const QString &image, const QString &detail, const std::optional<QString> &buttonTitle,
                    QWidget *parent = nullptr);

    NSImageView *imageView() const { return m_imageView; }
    QLabel *detailLabel() const { return m_detailLabel; }
    NSHoverButton *button() const { return m_button; }

    std::function<void()> buttonAction() const { return m_buttonAction; }
    void setButtonAction(std::function<void()> action) { m_buttonAction = std::move(action); }
    std::optional<QString> buttonTitle() const { return m_buttonTitle; }
    // None hides the button; any text, the empty one included, shows it with that title.
    void setButtonTitle(const std::optional<QString> &title);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void configureView();
    void connectButton(NSHoverButton *button);
    void buttonActionTriggered();

    QPointer<NSImageView> m_imageView;
    QPointer<QLabel> m_detailLabel;
    QPointer<NSHoverButton> m_button;
    std::function<void()> m_buttonAction;
    std::optional<QString> m_buttonTitle;
    QColor m_background;
};
