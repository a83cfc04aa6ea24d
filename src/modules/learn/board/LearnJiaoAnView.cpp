/*
 * Builds the floating lesson plan panel and keeps its parts in place. Content comes through
 * separate setters: an address puts a web view over the text box, a resource adds a link that
 * opens the plan in its own window, and plain text fills the scrolling box. resizeEvent() is where
 * the layout comes together, and the constructor calls it once by hand. Web views and labels from
 * earlier calls stay listed and are laid out again as well. Closing hides and detaches the panel
 * but does not delete it.
 */
#include "modules/learn/board/LearnJiaoAnView.h"

#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/board/PlanWebView.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>

namespace {

// Keeps scheme, host and path for the log; the parts removed can carry credentials or tokens.
QString loggableAddress(const QString &address)
{
    const QUrl url(address);
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

LearnJiaoAnView::LearnJiaoAnView(QWidget *parent)
    : QWidget(parent)
    , m_container(new QWidget)
    , m_content(new QLabel(m_container))
    , m_close(new LearnCloseButton(this))
    , m_title(new QLabel(QStringLiteral("Lesson Plan"), this))
    , m_textBox(new QScrollArea(this))
{
    resize(kPanelSize);
    // Leaves the corners outside the rounded shape drawn in paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    LearnClickGesture::attach(m_close, this, [this] { closeEvent(); });

    m_title->setFont(ViewStyle::systemFont(14));
    m_title->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    m_title->adjustSize();

    m_textBox->setFrameShape(QFrame::NoFrame);
    // The style rule selects by this name, so the border does not spread to the widgets inside the
    // box.
    m_textBox->setObjectName(QStringLiteral("planTextBox"));
    m_textBox->setStyleSheet(
        QStringLiteral("#planTextBox { background: transparent; border: 1px solid rgba(0, 0, 0, 26);"
                       " border-radius: 6px; }"));
    m_textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutContent() sizes the container itself; a resizable scroll area would override that
    // size.
    m_textBox->setWidgetResizable(false);
    m_textBox->setWidget(m_container);
    // The box shows the panel through it.
    m_textBox->viewport()->setAutoFillBackground(false);
    m_container->setAutoFillBackground(false);

    m_content->setFont(ViewStyle::systemFont(14));
    m_content->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_content->setWordWrap(true);
    m_content->setTextFormat(Qt::PlainText);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    QColor shadowColor(0x32, 0x28, 0x28);
    shadowColor.setAlphaF(0.9);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
    // Gives the first layout before any real resize arrives; the null event makes the handler skip
    // its base class.
    resizeEvent(nullptr);
}

bool LearnJiaoAnView::isLoadableAddress(const QString &address)
{
    // Strict parsing refuses malformed addresses instead of repairing them. A file address fails
    // on its scheme, and an http address with nothing after the slashes fails on the host.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

void LearnJiaoAnView::setContentURL(const std::optional<QString> &url)
{
    m_contentURL = url;
    QWidget *view = PlanWebView::create(this);
    // Without a web view the text box stays uncovered; the address is remembered all the same.
    if (!view)
        return;
    view->setGeometry(textBoxRect());
    view->show();
    m_webView = view;
    m_webViews.append(view);
    // A refused address still leaves the blank web view over the text box; only the loading is
    // skipped.
    if (url && isLoadableAddress(*url))
        PlanWebView::load(view, QUrl(*url));
    else
        logWarning(QStringLiteral("teaching plan address is not an http(s) address: ")
                   + (url ? loggableAddress(*url) : QStringLiteral("none")));
}

void LearnJiaoAnView::setResource(const std::optional<AnyLessonResource> &resource)
{
    m_resource = resource;
    m_linkLabel = new QLabel(this);
    m_linkLabel->setText(QStringLiteral("Access the lesson plan"));
    QFont linkFont = ViewStyle::systemFont(14);
    linkFont.setUnderline(true);
    m_linkLabel->setFont(linkFont);
    m_linkLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); background: transparent;"));
    m_linkLabel->setCursor(Qt::PointingHandCursor);
    // Sized before layoutLabels(), which centres by the label's width.
    m_linkLabel->adjustSize();
    LearnClickGesture::attach(m_linkLabel, this, [this] { accessPlanEvent(); });

    m_noteLabel = new QLabel(QStringLiteral("New lesson plan to be uploaded soon"), this);
    m_noteLabel->setFont(ViewStyle::systemFont(14));
    m_noteLabel->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
    m_noteLabel->adjustSize();
    m_linkPairs.append(qMakePair(QPointer<QLabel>(m_linkLabel), QPointer<QLabel>(m_noteLabel)));
    layoutLabels();
    // Children added to a panel that is already visible stay hidden until they are shown.
    m_linkLabel->show();
    m_noteLabel->show();
}

void LearnJiaoAnView::setContent(const std::optional<QString> &text)
{
    // No value keeps the present text, whereas an empty string replaces it.
    if (!text)
        return;
    m_content->setText(*text);
    // From now on each resize wraps the text again instead of only widening the container.
    m_contentSet = true;
    layoutContent();
}

void LearnJiaoAnView::layoutContent()
{
    // The container is as wide as the text box; the text wraps inside its margins of 10.
    const int width = m_textBox->width();
    // At the default panel width of 300 the box is 280 wide and the text gets 260. The floor of 0
    // covers a box narrower than the two margins.
    const int textWidth = std::max(0, width - 20);
    m_content->setFixedSize(textWidth, m_content->heightForWidth(textWidth));
    m_content->move(10, 10);
    m_container->resize(width, m_content->height() + 20);
}

void LearnJiaoAnView::accessPlanEvent()
{
    auto *window = new LearnJiaoanController;
    // Must be set before loadViewIfNeeded(), which reads it once to find the PDF.
    window->resource = m_resource;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString());
    window->setMaximumSize(1000, 800);
    window->loadViewIfNeeded();
    // The window deletes itself on close, and this guarded pointer then becomes null. Each click
    // on the link opens another window.
    m_jiaoanWindow = window;
    window->show();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

// The panel's own method without arguments, not Qt's close handler. Likewise close() on this class
// returns the close button and closes nothing. After this call the panel has no parent to free it,
// and closeHandler runs last, once the panel is hidden and its control button is off.
void LearnJiaoAnView::closeEvent()
{
    hide();
    setParent(nullptr);
    if (m_close->close())
        m_close->close()->hide();
    if (controlBtn)
        controlBtn->setIsSelected(false);
    if (closeHandler)
        closeHandler();
}

QRect LearnJiaoAnView::textBoxRect() const
{
    // bottom() is the last row inside the rectangle, hence the + 1. The close button at 20 with
    // height 20 gives 39 + 1 + 10 = 50, so a 300 by 420 panel has a box of 280 by 360 at (10, 50).
    const int top = m_close->geometry().bottom() + 1 + 10;
    return QRect(10, top, width() - 20, height() - 10 - top);
}

void LearnJiaoAnView::layoutLabels()
{
    // With the close button ending at 40 the link starts at 170, and the note follows 10 below the
    // link.
    const int linkTop = m_close->geometry().bottom() + 1 + 130;
    for (const auto &[link, note] : m_linkPairs) {
        if (!link || !note)
            continue;
        link->move((width() - link->width()) / 2, linkTop);
        note->move((width() - note->width()) / 2, link->geometry().bottom() + 1 + 10);
    }
}

void LearnJiaoAnView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    // Placed first, because the title, the text box and the labels are all measured from it.
    m_close->setGeometry(20, 20, 20, 20);
    // The + 1 makes up for center() rounding down: the button's centre is given as 29, so a title
    // 18 high starts at 21 and its middle falls on 30.
    m_title->move(width() - 16 - m_title->width(), m_close->geometry().center().y() - m_title->height() / 2 + 1);
    m_textBox->setGeometry(textBoxRect());
    if (m_contentSet)
        layoutContent();
    else
        m_container->resize(m_textBox->width(), m_container->height());
    for (const QPointer<QWidget> &view : m_webViews)
        if (view)
            view->setGeometry(textBoxRect());
    layoutLabels();
}

void LearnJiaoAnView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor background(Qt::white);
    background.setAlphaF(0.9);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
