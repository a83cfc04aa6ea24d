/*
 * Draws a border around a widget by placing a second widget in the same parent, and gives buttons
 * a coloured, aligned title. The border watches its view through an event filter and follows its
 * moves and resizes. Removal searches the parent's direct children by object name, then picks
 * those that follow the given view. The title alignment is stored on the button as a dynamic
 * property, which setTitle writes and titleAlignment reads.
 */
#include "general/views/ViewDecorations.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// A border drawn around another widget. The frame keeps the geometry of a border layer: one
// width to the left, two widths above (the same place as one width up from the bottom in
// y-up coordinates) and one width larger in each direction.
class ExternalBorderLayer : public QWidget
{
public:
    ExternalBorderLayer(QWidget *view, qreal width, const QColor &color)
        : QWidget(nullptr)
        , m_view(view)
        , m_width(width)
        , m_color(color)
    {
        setObjectName(QString::fromLatin1(ViewDecorations::kExternalBorderName));
        // The border is raised above its view, so without this it would take the mouse events
        // meant for the view.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // Only a view that already has a parent is followed; the parent then owns the border.
        if (view->parentWidget()) {
            setParent(view->parentWidget());
            view->installEventFilter(this);
            follow();
            show();
            raise();
        }
    }

    QPointer<QWidget> view() const { return m_view; }

protected:
    // Qt sends Move and Resize after the geometry has changed, so follow() reads the new values.
    // Returning false lets the view handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            follow();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, m_width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by half the width keeps the whole
        // stroke inside the widget: width 2 gives an inset of 1.
        const qreal inset = m_width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_width / 2, m_width / 2);
    }

private:
    void follow()
    {
        const QRect frame = m_view->geometry();
        const int w = qRound(m_width);
        // With width 2, a view at (10, 20) of 100 x 50 gives a frame at (8, 16) of 102 x 52.
        setGeometry(frame.x() - w, frame.y() - 2 * w, frame.width() + w, frame.height() + w);
    }

    QPointer<QWidget> m_view;
    qreal m_width;
    QColor m_color;
};

} // namespace

namespace ViewDecorations {

QWidget *addExternalBorder(QWidget *view, qreal width, const QColor &color)
{
    if (!view)
        return nullptr;
    return new ExternalBorderLayer(view, width, color);
}

void removeExternalBorders(QWidget *view)
{
    if (!view || !view->parentWidget())
        return;
    const auto siblings = view->parentWidget()->findChildren<QWidget *>(QString::fromLatin1(kExternalBorderName),
                                                                        Qt::FindDirectChildrenOnly);
    for (QWidget *sibling : siblings) {
        // The name alone does not prove the class. The class has no Q_OBJECT, so qobject_cast
        // cannot be used here.
        auto *border = dynamic_cast<ExternalBorderLayer *>(sibling);
        if (border && border->view() == view)
            delete border;
    }
}

void removeExternalBorder(QWidget *border)
{
    if (border && border->objectName() == QLatin1String(kExternalBorderName))
        delete border;
}

void setTitle(QAbstractButton *button, const QString &title, const QColor &titleColor, const QFont &font,
              Qt::Alignment alignment)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, titleColor);
    palette.setColor(QPalette::WindowText, titleColor);
    button->setPalette(palette);
    button->setFont(font);
    // Vertical flags are masked off: AlignRight | AlignVCenter is stored as AlignRight.
    button->setProperty("pemvoTitleAlignment", int(alignment & Qt::AlignHorizontal_Mask));
    button->setText(title);
    // Setting a dynamic property does not repaint, so a new alignment with unchanged text depends
    // on this call.
    button->update();
}

Qt::Alignment titleAlignment(const QAbstractButton *button)
{
    const QVariant value = button->property("pemvoTitleAlignment");
    return value.isValid() ? Qt::Alignment(value.toInt()) : Qt::AlignHCenter;
}

} // namespace ViewDecorations
