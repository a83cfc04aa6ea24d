#pragma once
// An image button that shows its alternate picture while held down, on a clear background and
// without a border. The pictures are named resources; their names stay readable.

#include <QAbstractButton>
#include <QPixmap>

class LearnImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LearnImageButton(const QString &image, const QString &alternateImage, QWidget *parent = nullptr);

    QString imageName() const { return m_imageName; }
    QString alternateImageName() const { return m_alternateName; }
    // What shows now: the alternate picture while the button is down.
    QString shownImageName() const { return isDown() ? m_alternateName : m_imageName; }

    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_imageName;
    QString m_alternateName;
    QPixmap m_image;
    QPixmap m_alternate;
};
