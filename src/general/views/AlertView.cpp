/*
 * Builds a dialog from a message and its buttons, and turns each way of leaving it into one
 * answer. Clicks, Return and Escape lead to one of three button methods, which runs the caller's
 * function and then dismiss(). Once m_dismissed is set, further calls do nothing until the alert
 * is presented again. After open() the alert deletes itself, while after show() it stays with its
 * caller.
 */
#include "general/views/AlertView.h"

#include "general/utils/Color.h"
#include "general/views/NSHoverButton.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 220;
constexpr int kCloseSize = 20;
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 40;
// Around the centre at 200, cancel spans 55 to 185 and OK 215 to 345, which leaves 30 pixels
// between them.
constexpr int kTwoButtonOffset = 80;
constexpr int kMessageHeight = 96;

// The presented window: white, rounded, and moved by dragging its background.
class AlertWindow : public QDialog
{
public:
    // Set by configureUI, so that a rejected dialog passes through the alert and its close
    // handler.
    std::function<void()> onReject;

    AlertWindow() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    {
        setModal(true);
        setFixedSize(kWidth, kHeight);
    }

    // With onReject set, the base reject() is not called. The dialog ends when the alert reaches
    // dismiss(), which uses done() and so does not come back here.
    void reject() override
    {
        // Escape and a window-manager close act as the close box.
        if (onReject)
            onReject();
        else
            QDialog::reject();
    }

protected:
    // layoutButtons makes the window taller for a long message; the mask has to follow, or the
    // added part would be cut away.
    void resizeEvent(QResizeEvent *event) override
    {
        QDialog::resizeEvent(event);
        // A mask rather than a translucent window: without a compositor the transparent
        // corners of a translucent window show black.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), AlertViewUX::alertWindowCornerRadius,
                               AlertViewUX::alertWindowCornerRadius);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), AlertViewUX::alertWindowCornerRadius, AlertViewUX::alertWindowCornerRadius);
        painter.fillPath(path, Qt::white);
        // A hairline edge: without a compositor there is no shadow, and the alert often stands on a
        // white page.
        QPainterPath edge;
        // A pen one pixel wide is centred on its path, so half a pixel inwards keeps the whole
        // line inside the window. The radius shrinks by the same half, from 8 to 7.5, to stay
        // parallel to the outline.
        const qreal inset = 0.5;
        edge.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                            AlertViewUX::alertWindowCornerRadius - inset, AlertViewUX::alertWindowCornerRadius - inset);
        painter.setPen(QPen(Color::initWithRgb(0xd0d4da), 1.0));
        painter.drawPath(edge);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Where inside the window the pointer went down. A press at (510, 320) on a window at
        // (500, 300) stores (10, 20); dragging to (610, 420) then moves the window to (600, 400).
        if (event->button() == Qt::LeftButton)
            m_pressOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(event->globalPosition().toPoint() - m_pressOffset);
        event->accept();
    }

private:
    QPoint m_pressOffset;
};

} // namespace

AlertView::AlertView(const QString &message, const QString &cancelTitle, const QString &okTitle, Handler okHandle,
                     Handler cancelHandle, Handler closeHandle)
    : m_okHandle(std::move(okHandle))
    , m_cancelHandle(std::move(cancelHandle))
    , m_closeHandle(std::move(closeHandle))
{
    configureUI();
    // The text has to be in place before layoutButtons, which measures it.
    m_messageLable->setText(message);
    const QFont font = ViewStyle::pingFang(AlertViewUX::alertButtonFontSize);
    ViewDecorations::setTitle(m_okButton, okTitle, Qt::white, font);
    ViewDecorations::setTitle(m_cancelButton, cancelTitle, Qt::white, font);
    m_okButtonCenterConstraint = kTwoButtonOffset;
    layoutButtons();
}

AlertView::AlertView(const QString &message, const QString &okTitle, Handler okHandle, Handler closeHandle)
    : m_okHandle(std::move(okHandle))
    , m_closeHandle(std::move(closeHandle))
{
    configureUI();
    m_messageLable->setText(message);
    ViewDecorations::setTitle(m_okButton, okTitle, Qt::white, ViewStyle::pingFang(AlertViewUX::alertButtonFontSize));
    // The button exists in this form too. At offset 0 layoutButtons gives it the same place as OK,
    // so it has to stay hidden.
    m_cancelButton->hide();
    m_okButtonCenterConstraint = 0;
    layoutButtons();
}

AlertView::~AlertView()
{
    // The window has no parent that would delete it. Its labels and buttons go with it.
    delete m_window;
}

void AlertView::configureUI()
{
    auto *window = new AlertWindow;
    // The captured pointer stays valid as long as the window, because the alert's destructor
    // deletes the window.
    window->onReject = [this] { closeButtonHandle(m_closeButton); };
    m_window = window;

    m_closeButton = new NSHoverButton(window);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(kWidth - kCloseSize - 12, 12, kCloseSize, kCloseSize);
    m_closeButton->setCornerRadius(AlertViewUX::alertCloseButtonCornerRadius);
    m_closeButton->setBackgroundColor(Color::initWithRgb(AlertViewUX::alertButtonColor));
    // Push buttons in a dialog are auto-default and take over Return when focused. The close box
    // and cancel opt out, which leaves Return to OK.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setMouseEnterHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(kCloseSize, kCloseSize)));
    });
    // An empty pixmap takes the cross away again, so it shows only while the pointer is over the
    // box.
    m_closeButton->setMouseExitedHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(QPixmap());
    });

    m_messageLable = new QLabel(window);
    m_messageLable->setObjectName(QStringLiteral("messageLable"));
    m_messageLable->setAlignment(Qt::AlignCenter);
    m_messageLable->setWordWrap(true);
    m_messageLable->setFont(ViewStyle::pingFang(16));
    QPalette palette = m_messageLable->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0x333333));
    m_messageLable->setPalette(palette);

    m_okButton = new NSHoverButton(window);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setCornerRadius(AlertViewUX::alertButtonCornerRadius);
    m_okButton->setBackgroundColor(Color::initWithRgb(AlertViewUX::alertButtonColor));
    m_okButton->setDefault(true);

    m_cancelButton = new NSHoverButton(window);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setCornerRadius(AlertViewUX::alertButtonCornerRadius);
    m_cancelButton->setBackgroundColor(Color::initWithRgb(AlertViewUX::alertCancelButtonColor));
    m_cancelButton->setAutoDefault(false);

    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeButtonHandle(m_closeButton); });
    connect(m_okButton, &QAbstractButton::clicked, this, [this] { okButtonHandle(m_okButton); });
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonHandle(m_cancelButton); });
}

void AlertView::layoutButtons()
{
    // A long message makes the window taller instead of being cut off.
    const int messageWidth = kWidth - 64;
    // The text gets 336 pixels of width. If it needs a height of 120 there, extra is 24: the
    // window grows from 220 to 244 and the buttons move from 152 down to 176. Up to 96 the layout
    // stays as it is.
    const int extra = qMax(0, m_messageLable->heightForWidth(messageWidth) - kMessageHeight);
    m_window->setFixedSize(kWidth, kHeight + extra);
    m_messageLable->setGeometry(32, 44, messageWidth, kMessageHeight + extra);
    const int y = kHeight + extra - kButtonHeight - 28;
    const int centre = kWidth / 2;
    m_okButton->setGeometry(centre + m_okButtonCenterConstraint - kButtonWidth / 2, y, kButtonWidth, kButtonHeight);
    m_cancelButton->setGeometry(centre - m_okButtonCenterConstraint - kButtonWidth / 2, y, kButtonWidth, kButtonHeight);
}

void AlertView::show()
{
    // Reset so that the same alert can be shown again after a dismissal.
    m_dismissed = false;
    m_open = true;
    m_window->exec();
}

void AlertView::open(std::function<void()> finished)
{
    m_dismissed = false;
    m_open = true;
    // From here on dismissal ends in deleteLater(), so the alert must have been made with new, and
    // its caller must not delete it or use it afterwards.
    m_deleteWhenDismissed = true;
    m_finished = std::move(finished);
    // QDialog::open() would make it window-modal, which blocks nothing for a parentless dialog.
    m_window->setWindowModality(Qt::ApplicationModal);
    // Modality has no effect on a window that is already visible, so it is set before this call.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AlertView::dismiss()
{
    if (m_dismissed)
        return;
    // Set before anything else, so that a call back into dismiss() from below returns at once.
    m_dismissed = true;
    m_open = false;
    // Ends the loop that show() is waiting in.
    m_window->done(0);
    m_window->hide();
    // The member is emptied before the call, so the function cannot run a second time.
    if (auto finished = std::exchange(m_finished, {}))
        finished();
    // The call can come from a click on one of the window's own buttons. Deleting at once would
    // destroy that button while its signal is still being delivered.
    if (m_deleteWhenDismissed)
        deleteLater();
}

// Also reached through onReject, for Escape and a window-manager close. The handler runs before
// dismiss(), so the window is still up and isOpen() still true while it works.
void AlertView::closeButtonHandle(QAbstractButton *sender)
{
    if (m_dismissed)
        return;
    if (m_closeHandle)
        m_closeHandle(sender);
    dismiss();
}

void AlertView::okButtonHandle(QAbstractButton *sender)
{
    if (m_dismissed)
        return;
    if (m_okHandle)
        m_okHandle(sender);
    // If the handler has already called dismiss(), this second call does nothing and the finishing
    // function is not repeated.
    dismiss();
}

void AlertView::cancelButtonHandle(QAbstractButton *sender)
{
    if (m_dismissed)
        return;
    // The handler is optional, and calling an empty std::function would throw.
    if (m_cancelHandle)
        m_cancelHandle(sender);
    dismiss();
}
