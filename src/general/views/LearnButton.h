#pragma once
// The classroom's image button: an image over a highlight colour while hovered, a second image
// while held down, optionally a two-state toggle, a disabled look with its own image, and an
// icon-with-caption layout. Every click that is not blocked toggles `isSelected`, runs the
// owner's handler and logs "open <label>" or "close <label>".

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

class LearnButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultHighlightColor = 0xF06450;
    static constexpr int kImageWidth = 46;
    static constexpr int kImageHeight = 42;
    static constexpr int kIconTag = 1000;
    static constexpr int kCaptionTag = 1001;

    // The button starts with a zero size; its owner sizes and places it. An invalid
    // `highlightColor` means none.
    explicit LearnButton(const QPixmap &image = {}, const QPixmap &alternate = {},
                         const QColor &highlightColor = defaultHighlightColor(), QWidget *parent = nullptr);
    ~LearnButton() override;
    static QColor defaultHighlightColor();

    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color) { m_highlightColor = color; }
    std::function<void()> clickHandler() const { return m_clickHandler; }
    void setClickHandler(std::function<void()> handler) { m_clickHandler = std::move(handler); }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected);
    bool doubleState() const { return m_doubleState; }
    void setDoubleState(bool on) { m_doubleState = on; }
    QString logLabel() const { return m_logLabel; }
    void setLogLabel(const QString &label) { m_logLabel = label; }
    bool disableAction() const { return m_disableAction; }
    void setDisableAction(bool disabled);
    bool trackSensor() const { return m_trackSensor; }
    void setTrackSensor(bool on) { m_trackSensor = on; }
    QPixmap disableImage() const { return m_disableImage; }
    void setDisableImage(const QPixmap &image) { m_disableImage = image; }
    QPixmap defaultImage() const { return m_defaultImage; }
    void setDefaultImage(const QPixmap &image) { m_defaultImage = image; }
    QPixmap highlightImage() const { return m_highlightImage; }
    void setHighlightImage(const QPixmap &image) { m_highlightImage = image; }
    QWidget *accessaryView() const { return m_accessaryView; }
    void setAccessaryView(QWidget *view) { m_accessaryView = view; }
    bool hasTipText() const { return m_hasTipText; }
    void setHasTipText(bool on);
    std::optional<QString> tipText() const { return m_tipText; }
    void setTipText(const std::optional<QString> &text);

    // What the button itself shows (the icon of the caption mode is a subview).
    QPixmap image() const { return m_image; }
    QPixmap alternateImage() const { return m_alternateImage; }
    // The background painted behind the image; invalid when clear.
    QColor backgroundColor() const { return m_background; }

    // The button's action; also callable directly.
    void click();
    // Makes `click` the button's action and stores `handler`.
    void addClickWithHandler(std::function<void()> handler);

    // A 46 × 42 image: `color` filling it, `image` drawn over it at its own size.
    static QPixmap imageWithBackColor(const QPixmap &image, const QColor &color);
    // A 46 × 42 image filled with `color`.
    static QPixmap colorImage(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setBackground(const QColor &color);

    QColor m_highlightColor;
    std::function<void()> m_clickHandler;
    bool m_isSelected = false;
    bool m_doubleState = false;
    QString m_logLabel;
    bool m_disableAction = false;
    bool m_trackSensor = true;
    QPixmap m_disableImage;
    QPixmap m_defaultImage;
    QPixmap m_highlightImage;
    QPointer<QWidget> m_accessaryView;
    bool m_hasTipText = false;
    std::optional<QString> m_tipText;

    QPixmap m_image;
    QPixmap m_alternateImage;
    QColor m_background;
    bool m_actionConnected = false;
};
