/*
 * Builds the frame that the step pages share, a content column above a centred row of two buttons,
 * and makes labels and combo boxes in a common look. The base constructor leaves the column empty
 * and the buttons untitled. A derived page then adds its widgets to contentLayout and calls
 * configureButtons, after which clicks reach the virtual handlers.
 */
#include "modules/devicetest/DeviceTestPage.h"

#include "general/utils/Localized.h"
#include "general/views/ViewStyle.h"
#include "modules/devicetest/PlayerUX.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

DeviceTestPage::DeviceTestPage(QWidget *parent)
    : QWidget(parent)
    , m_content(new QVBoxLayout)
    , m_usableButton(new DeviceHoverButton(this))
    , m_unusableButton(new DeviceHoverButton(this))
{
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 16);
    layout->setSpacing(0);
    m_content->setSpacing(10);
    // The stretch gives the column the height that margins and buttons leave: 400 - 10 - 16 - 50 =
    // 324.
    layout->addLayout(m_content, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(40);
    // Equal stretches on both sides centre the pair: 600 - 2 * 200 - 40 leaves 80 at each end.
    buttons->addStretch(1);
    for (DeviceHoverButton *button : {m_unusableButton, m_usableButton}) {
        button->setFixedSize(200, 50);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Call this once per page: each call adds another pair of connections, and a click would then be
// answered twice.
void DeviceTestPage::configureButtons(const QString &usableTitle, const QString &unusableTitle)
{
    m_usableButton->setObjectName(QStringLiteral("usableButton"));
    m_unusableButton->setObjectName(QStringLiteral("unusableButton"));
    DeviceUX::apply(DeviceUX::usableButton(), m_usableButton, usableTitle);
    DeviceUX::apply(DeviceUX::unusableButton(), m_unusableButton, unusableTitle);
    // The lambda makes a virtual call at click time, so a derived page's override runs even when
    // the connection was made in a constructor.
    connect(m_usableButton, &QAbstractButton::clicked, this, [this] { usableHandle(); });
    connect(m_unusableButton, &QAbstractButton::clicked, this, [this] { unusableHandle(); });
}

QLabel *DeviceTestPage::makeLabel(const QString &text, int size, const QString &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps markup characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(ViewStyle::pingFang(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

QComboBox *DeviceTestPage::makeComboBox(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setFixedSize(320, 36);
    combo->setFont(ViewStyle::pingFang(14));
    // The list view keeps the names plain text and lets the style sheet reach the rows.
    combo->setView(new QListView(combo));
    // Qt shows the placeholder while no entry is selected, as with an empty list.
    combo->setPlaceholderText(Localized(QStringLiteral("Device.Test.NoDevice")));
    combo->setStyleSheet(
        QStringLiteral(
            "QComboBox { border: %1px solid %2; border-radius: %3px; padding: 0 12px; background: white; color: "
            "#333333; }"
            "QComboBox::drop-down { border: none; width: 28px; }"
            "QComboBox::down-arrow { image: url(:/icons/device_combo_arrow.svg); width: 12px; height: 12px; }"
            "QComboBox QAbstractItemView { border: 1px solid #cccccc; selection-background-color: #fde3df;"
            " selection-color: #333333; outline: 0; }"
            "QComboBox QAbstractItemView::item { min-height: 28px; padding: 0 8px; }")
            .arg(PlayerUX::combox::borderWidth)
            .arg(PlayerUX::combox::borderColor().name())
            .arg(PlayerUX::combox::cornerRadius));
    return combo;
}
