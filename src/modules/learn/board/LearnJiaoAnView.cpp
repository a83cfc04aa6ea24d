#include "modules/learn/board/LearnJiaoAnView.h"

#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "general/views/NSImageView.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWebEnginePage>

namespace {

// One off-the-record profile for every plan page: nothing is written to disk.
QWebEngineProfile *planProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(qApp);
    return profile;
}

QString loggableAddress(const QString &address)
{
    const QUrl url(address);
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

LearnJiaoAnView::LearnJiaoAnView(QWidget *parent)
    : QWidget(parent),
      container_(new QWidget),
      content_(new QLabel(container_)),
      close_(new LearnCloseButton(this)),
      title_(new QLabel(QStringLiteral("Lesson Plan"), this)),
      textBox_(new QScrollArea(this))
{
    resize(kPanelSize);
    setAttribute(Qt::WA_TranslucentBackground);
    LearnClickGesture::attach(close_, this, [this] { closeEvent(); });

    title_->setFont(ViewStyle::systemFont(14));
    title_->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    title_->adjustSize();

    textBox_->setFrameShape(QFrame::NoFrame);
    textBox_->setObjectName(QStringLiteral("planTextBox"));
    textBox_->setStyleSheet(QStringLiteral("#planTextBox { background: transparent; border: 1px solid rgba(0, 0, 0, 26);"
                                           " border-radius: 6px; }"));
    textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox_->setWidgetResizable(false);
    textBox_->setWidget(container_);
    // The box shows the panel through it.
    textBox_->viewport()->setAutoFillBackground(false);
    container_->setAutoFillBackground(false);

    content_->setFont(ViewStyle::systemFont(14));
    content_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    content_->setWordWrap(true);
    content_->setTextFormat(Qt::PlainText);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    QColor shadowColor(0x32, 0x28, 0x28);
    shadowColor.setAlphaF(0.9);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
    resizeEvent(nullptr);
}

bool LearnJiaoAnView::isLoadableAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void LearnJiaoAnView::setContentURL(const std::optional<QString> &url)
{
    contentURL_ = url;
    auto *view = new QWebEngineView(this);
    auto *page = new QWebEnginePage(planProfile(), view);
    view->setPage(page);
    page->setBackgroundColor(Qt::transparent);
    view->setGeometry(textBoxRect());
    view->show();
    webView_ = view;
    webViews_.append(view);
    if (url && isLoadableAddress(*url))
        view->load(QUrl(*url));
    else
        logWarning(QStringLiteral("teaching plan address is not an http(s) address: ") +
                   (url ? loggableAddress(*url) : QStringLiteral("none")));
}

void LearnJiaoAnView::setResource(const std::optional<AnyLessonResource> &resource)
{
    resource_ = resource;
    linkLabel_ = new QLabel(this);
    linkLabel_->setText(QStringLiteral("Access the lesson plan"));
    QFont linkFont = ViewStyle::systemFont(14);
    linkFont.setUnderline(true);
    linkLabel_->setFont(linkFont);
    linkLabel_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); background: transparent;"));
    linkLabel_->setCursor(Qt::PointingHandCursor);
    linkLabel_->adjustSize();
    LearnClickGesture::attach(linkLabel_, this, [this] { accessPlanEvent(); });

    noteLabel_ = new QLabel(QStringLiteral("New lesson plan to be uploaded soon"), this);
    noteLabel_->setFont(ViewStyle::systemFont(14));
    noteLabel_->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
    noteLabel_->adjustSize();
    linkPairs_.append(qMakePair(QPointer<QLabel>(linkLabel_), QPointer<QLabel>(noteLabel_)));
    layoutLabels();
    linkLabel_->show();
    noteLabel_->show();
}

void LearnJiaoAnView::setContent(const std::optional<QString> &text)
{
    if (!text)
        return;
    content_->setText(*text);
    const int width = textBox_->width() - 20;
    content_->setFixedWidth(std::max(0, width - 20));
    content_->adjustSize();
    content_->move(10, 10);
    container_->resize(width, content_->height() + 20);
}

void LearnJiaoAnView::accessPlanEvent()
{
    auto *window = new LearnJiaoanController;
    window->resource = resource_;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString());
    window->setMaximumSize(1000, 800);
    window->loadViewIfNeeded();
    jiaoanWindow_ = window;
    window->show();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void LearnJiaoAnView::closeEvent()
{
    hide();
    setParent(nullptr);
    if (close_->close())
        close_->close()->hide();
    if (controlBtn)
        controlBtn->setIsSelected(false);
    if (closeHandler)
        closeHandler();
}

QRect LearnJiaoAnView::textBoxRect() const
{
    const int top = close_->geometry().bottom() + 1 + 10;
    return QRect(10, top, width() - 20, height() - 10 - top);
}

void LearnJiaoAnView::layoutLabels()
{
    const int linkTop = close_->geometry().bottom() + 1 + 130;
    for (const auto &[link, note] : linkPairs_) {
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
    close_->setGeometry(20, 20, 20, 20);
    title_->move(width() - 16 - title_->width(), close_->geometry().center().y() - title_->height() / 2 + 1);
    textBox_->setGeometry(textBoxRect());
    container_->resize(textBox_->viewport()->width(), std::max(container_->height(), 0));
    for (const QPointer<QWebEngineView> &view : webViews_)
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
