#pragma once
// A chat picture enlarged in a small window of its own (730 × 550, dark, rounded), with two zoom
// buttons and a close control. The picture is the message's own when it still holds it, else
// the one at its address, loaded only through the remote image loader.

#include "modules/learn/chat/LearnMessage.h"

#include <QImage>
#include <QWidget>

#include <optional>

class LearnCloseButton;
class NSImageView;

class LearnChatImageController : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize{730, 550};

    explicit LearnChatImageController(QWidget *parent = nullptr);

    // Set before load(); later changes have no effect.
    std::optional<QImage> image() const { return m_image; }
    void setImage(const std::optional<QImage> &image) { m_image = image; }
    QString imageURL() const { return m_imageURL; }
    void setImageURL(const QString &url) { m_imageURL = url; }

    // Builds the viewer and starts showing the picture (once).
    void load();

    // A new viewer in a draggable window of its own, centred, for a picture message; none for
    // other messages.
    static LearnChatImageController *openForMessage(const LearnMessagePtr &message);

    qreal scaleFactor() const { return 0.2; }
    qreal currentScale() const { return m_currentScale; }
    void setCurrentScale(qreal scale);
    NSImageView *imageView() const { return m_imageView; }
    QWidget *enlargeButton() const { return m_enlarge; }
    QWidget *reduceButton() const { return m_reduce; }
    LearnCloseButton *close() const { return m_close; }

    void zoomInEvent();
    void zoomOutEvent();
    void closeEvent();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_image;
    QString m_imageURL;
    qreal m_currentScale = 1.0;
    bool m_loaded = false;
    NSImageView *m_imageView = nullptr;
    QWidget *m_enlarge = nullptr;
    QWidget *m_reduce = nullptr;
    LearnCloseButton *m_close = nullptr;
};
