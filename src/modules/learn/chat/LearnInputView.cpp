/*
 * Runs the chat's input bar: it lays out the controls and turns clicks, keys and chosen files into
 * delegate calls. Text goes out through sendMessageOut, reached from the send button and from
 * handleKey, which consults m_enterSend. Pictures arrive either from a file, checked by
 * readPicture, or from the crop window through imageCroped, and both end in the same delegate
 * call. The send-key menu is built once and then attached to the bar or detached from it, so its
 * ownership changes with its visibility.
 */
#include "modules/learn/chat/LearnInputView.h"

#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/logger/LearnLogUtil.h"
#include "general/utils/logger/Log.h"
#include "general/views/LearnToastUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/RemoteImageLoader.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/chat/LearnCornerViews.h"
#include "modules/learn/chat/LearnResponderTextField.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnImageButton.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>

namespace {

// One chooser shared by every bar, empty until setFileChooser is called. Being a function-local
// static, it is created on first use.
LearnInputView::FileChooser &fileChooser()
{
    static LearnInputView::FileChooser chooser;
    return chooser;
}

// An open panel for one jpg or png, starting on the Desktop; answers through a callback.
void defaultFileChooser(QWidget *parent, std::function<void(const QString &)> done)
{
    // The dialog belongs to the top-level window, not to the bar, so it can outlive the bar. It
    // deletes itself on closing.
    auto *dialog =
        new QFileDialog(parent ? parent->window() : nullptr, QString(), QDir::homePath() + QStringLiteral("/Desktop"),
                        QStringLiteral("Pictures (*.jpg *.png)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Fires only when a file is accepted; cancelling this dialog calls nothing back.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done](const QString &path) { done(path); });
    dialog->open();
}

QLabel *menuLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // 12 points; a face too wide for the 148-point column steps down until the text fits.
    int size = 12;
    QFont font = ViewStyle::systemFont(size);
    // The text has 148 - 16 = 132 points to fit in, the 16 being the 8-point indent counted on
    // both sides. The size stops at 9 even if the text is still wider.
    while (size > 9 && QFontMetrics(font).horizontalAdvance(text) > 148 - 2 * 8) {
        font = ViewStyle::systemFont(--size);
    }
    label->setFont(font);
    label->setIndent(8);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x48, 0x48, 0x48));
    label->setPalette(palette);
    return label;
}

} // namespace

// Passing an empty function brings the built-in dialog back, since selectLocalPic falls back to
// it.
void LearnInputView::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

// When Enter sends, Ctrl+Enter and Shift+Enter break the line. In the other mode Ctrl+Enter sends,
// Shift+Enter breaks the line and plain Enter is left to the field. Ctrl is tested first, so
// Ctrl+Shift+Enter acts like Ctrl+Enter.
LearnInputView::KeyAction LearnInputView::sendKeyAction(int key, Qt::KeyboardModifiers modifiers, bool isEnterSend)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return KeyAction::Default;
    if (modifiers & Qt::ControlModifier)
        return isEnterSend ? KeyAction::LineBreak : KeyAction::Send;
    if (modifiers & Qt::ShiftModifier)
        return KeyAction::LineBreak;
    return isEnterSend ? KeyAction::Send : KeyAction::Default;
}

// Members are initialised in the order the class declares them, so each container must be declared
// before the widgets that take it as parent. The menu container starts with no parent, which
// leaves this object to delete it.
LearnInputView::LearnInputView(QWidget *parent)
    : QWidget(parent)
    , m_cropView(new LearnImageButton(QStringLiteral("crop"), QStringLiteral("crop_pressed"), this))
    , m_localpicView(new LearnImageButton(QStringLiteral("localpic"), QStringLiteral("localpic_pressed"), this))
    , m_textField(new LearnResponderTextField(this))
    , m_sendContainer(new LearnCursorView(this))
    , m_sendLeft(new QWidget(m_sendContainer))
    , m_sendRight(new QWidget(m_sendContainer))
    , m_send(new QLabel(m_sendLeft))
    , m_divider(new NSImageView(m_sendContainer))
    , m_showPop(new NSImageView(m_sendRight))
    , m_popContainer(new LearnCursorView)
    , m_popLeft(new LearnLeftCornersView(24, m_popContainer))
    , m_popUpLabel(menuLabel(m_popLeft, QStringLiteral("Press enter send")))
    , m_popDownLabel(menuLabel(m_popLeft, QStringLiteral("Press Cmd＋Enter send")))
    , m_popUpCell(new LearnTopRightCornerView(m_popContainer))
    , m_popDownCell(new LearnBottomRightCornerView(m_popContainer))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_cropView->setObjectName(QStringLiteral("cropView"));
    m_localpicView->setObjectName(QStringLiteral("localpicView"));
    m_localpicView->setToolTip(QStringLiteral("Select picture"));
    m_cropView->setToolTip(QStringLiteral("Screen crop"));
    connect(m_localpicView, &QAbstractButton::clicked, this, [this] { selectLocalPic(); });
    connect(m_cropView, &QAbstractButton::clicked, this, [this] { screenShot(); });
    // The screen source starts keeping windows' contents now, long before a crop is taken.
    LearnLegacyUtil::screenshotSource();

    m_textField->setObjectName(QStringLiteral("contenttTextfield"));
    // The right padding of 96 keeps text clear of the send button, which layoutBar makes 90 wide
    // and sets 6 from the field's right edge.
    m_textField->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: transparent; border: 1px solid #e4e4e4; border-radius: 4px; padding: 4px; "
        "padding-right: 96px; color: #333333; }"));
    m_textField->setFont(ViewStyle::systemFont(14));
    m_textField->setKeyCommand([this](int key, Qt::KeyboardModifiers modifiers) { return handleKey(key, modifiers); });

    m_sendContainer->setObjectName(QStringLiteral("sendContainerView"));
    m_sendContainer->setAttribute(Qt::WA_StyledBackground);
    m_sendContainer->setStyleSheet(QStringLiteral("#sendContainerView { background: #f06450; border-radius: 8px; }"));
    // The three parts fill the 90-wide button: 60 for sending, 1 for the divider and 29 for the
    // menu arrow.
    m_sendLeft->setGeometry(0, 0, 60, 30);
    m_divider->setImage(ViewStyle::namedImage(QStringLiteral("divider"), QSize(1, 16)));
    m_divider->setGeometry(60, 7, 1, 16);
    m_sendRight->setGeometry(61, 0, 29, 30);
    m_send->setText(QStringLiteral("Send"));
    m_send->setFont(ViewStyle::systemFont(14));
    m_send->setStyleSheet(QStringLiteral("color: white;"));
    m_send->adjustSize();
    m_send->setAlignment(Qt::AlignCenter);
    // Centres the label on (30, 15), the middle of the left part. A 34 by 17 label has its centre
    // at (16, 8), so its corner lands at (14, 7). The size must be settled by adjustSize first.
    m_send->setGeometry(
        QRect(QPoint(0, 0), m_send->size()).translated(QPoint(30, 15) - QRect(QPoint(0, 0), m_send->size()).center()));
    // Lets clicks on the word reach m_sendLeft, where the click handler is attached; the arrow
    // does the same for m_sendRight.
    m_send->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_showPop->setImage(ViewStyle::namedImage(QStringLiteral("triangle"), QSize(12, 6)));
    m_showPop->setGeometry(8, 12, 12, 6);
    m_showPop->setAttribute(Qt::WA_TransparentForMouseEvents);
    LearnClickGesture::attach(m_sendLeft, this, [this] { sendEvent(); });
    LearnClickGesture::attach(m_sendRight, this, [this] { showPopEvent(); });
    buildPopView();
    layoutBar();
}

// The crop window is a separate top-level window that reports to this bar, so it is closed along
// with it. The menu is deleted here only while detached; when attached it is a child and QWidget's
// destructor deletes it, so deleting it in both cases would free it twice.
LearnInputView::~LearnInputView()
{
    if (m_cropWindow)
        m_cropWindow->close();
    if (!m_popContainer->parent())
        delete m_popContainer;
}

// Each row is a 148-wide label plus a 30-wide cell, 178 in all. Both halves get the same handler,
// so a click anywhere on the row chooses it.
void LearnInputView::buildPopView()
{
    auto *shadow = new QGraphicsDropShadowEffect(m_popContainer);
    shadow->setColor(QColor::fromRgbF(0x32 / 255.0f, 0x28 / 255.0f, 0x28 / 255.0f, 0.6f));
    shadow->setBlurRadius(2);
    shadow->setOffset(0, 0);
    m_popContainer->setGraphicsEffect(shadow);
    m_popContainer->setObjectName(QStringLiteral("popContainerView"));
    m_popContainer->setAttribute(Qt::WA_StyledBackground);
    m_popContainer->setStyleSheet(QStringLiteral("#popContainerView { background: white; border-radius: 12px; }"));
    m_popContainer->resize(178, 60);
    m_popLeft->setGeometry(0, 0, 148, 60);
    m_popUpCell->setGeometry(148, 0, 30, 30);
    m_popDownCell->setGeometry(148, 30, 30, 30);
    m_popUpLabel->setGeometry(0, 0, 148, 30);
    m_popDownLabel->setGeometry(0, 30, 148, 30);
    LearnClickGesture::attach(m_popUpCell, this, [this] { upContainerSelectedEvent(); });
    LearnClickGesture::attach(m_popUpLabel, this, [this] { upContainerSelectedEvent(); });
    LearnClickGesture::attach(m_popDownCell, this, [this] { downContainerSelectedEvent(); });
    LearnClickGesture::attach(m_popDownLabel, this, [this] { downContainerSelectedEvent(); });
}

// Attaching makes the bar the menu's owner. setParent hides a widget, so show must come after it,
// and raise puts the menu above the text field. The position is fixed and layoutBar does not move
// it; as a child it is clipped to the bar, and its bottom edge lies at 86 + 60 = 146.
void LearnInputView::addPopView()
{
    m_popContainer->setParent(this);
    m_popContainer->setGeometry(88, 86, 178, 60);
    m_popContainer->show();
    m_popContainer->raise();
}

// Detaching hands ownership back to this object, which the destructor relies on. The flag is
// cleared here too, so choosing a row leaves showPopEvent ready to open the menu again.
void LearnInputView::removePopView()
{
    m_popShowing = false;
    m_popContainer->hide();
    m_popContainer->setParent(nullptr);
}

void LearnInputView::showPopEvent()
{
    m_popShowing = !m_popShowing;
    if (m_popShowing)
        addPopView();
    else
        removePopView();
}

// The delegate is told first, so during upSelected isEnterSend still returns the previous mode.
// downContainerSelectedEvent keeps the same order.
void LearnInputView::upContainerSelectedEvent()
{
    if (LearnInputViewDelegate *receiver = m_inputDelegate.get())
        receiver->upSelected();
    removePopView();
    m_popUpCell->setUserSelected(true);
    m_popDownCell->setUserSelected(false);
    m_enterSend = true;
}

void LearnInputView::downContainerSelectedEvent()
{
    if (LearnInputViewDelegate *receiver = m_inputDelegate.get())
        receiver->downSelected();
    removePopView();
    m_popUpCell->setUserSelected(false);
    m_popDownCell->setUserSelected(true);
    m_enterSend = false;
}

// Returning true stops the field from handling the key itself. A send key counts as handled even
// when the text is blank, so it adds no empty line.
bool LearnInputView::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (sendKeyAction(key, modifiers, m_enterSend)) {
    case KeyAction::Send:
        sendMessageOut();
        return true;
    case KeyAction::LineBreak:
        m_textField->insertLineBreak();
        return true;
    case KeyAction::Default:
        return false;
    }
    return false;
}

void LearnInputView::sendEvent()
{
    LearnLogUtil::logInfo(QStringLiteral("click send button"), "sendEvent()", __LINE__);
    sendMessageOut();
}

// Trimming serves only the blank test; the delegate gets the text with its outer spaces and line
// breaks. The field is cleared after the call, so it still holds the text while the delegate runs.
void LearnInputView::sendMessageOut()
{
    const QString text = m_textField->stringValue();
    if (text.trimmed().isEmpty())
        return; // blank: nothing sent, the field keeps it
    if (LearnInputViewDelegate *receiver = m_inputDelegate.get())
        receiver->sendTextWithText(text);
    m_textField->setStringValue(QString());
}

// Checks run from cheap to costly: file, byte size, format, stated dimensions, then decoding. The
// first failure ends the read and fills `reason`, which may be null when the caller doesn't need
// it.
std::optional<QImage> LearnInputView::readPicture(const QString &path, QString *reason)
{
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return std::optional<QImage>();
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("The file cannot be read."));
    if (info.size() > RemoteImageLoader::kDefaultMaximumBytes)
        return fail(QStringLiteral("The picture is larger than 20 MB."));
    QImageReader reader(path);
    // Goes by the file's bytes rather than its extension, so a PNG named .jpg still opens.
    reader.setDecideFormatFromContent(true);
    // Caps decoding at 256 MB, roughly 8192 × 8192 at four bytes a pixel. A picture needing more
    // makes read() return a null image, handled below.
    reader.setAllocationLimit(256);
    if (!reader.canRead())
        return fail(QStringLiteral("The file is not a picture."));
    // Rejects an oversized picture before its pixels are decoded. Some formats can't tell their
    // size up front and give an invalid one, so the check is repeated on the decoded image.
    const QSize size = reader.size();
    const int limit = RemoteImageLoader::kMaximumDimension;
    if (size.isValid() && (size.width() > limit || size.height() > limit))
        return fail(QStringLiteral("The picture is larger than %1 × %1 pixels.").arg(limit));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("The file is not a picture."));
    if (image.width() > limit || image.height() > limit)
        return fail(QStringLiteral("The picture is larger than %1 × %1 pixels.").arg(limit));
    return image;
}

// An empty path means the chooser was cancelled, which is no error and shows nothing.
void LearnInputView::pictureChosen(const QString &path)
{
    if (path.isEmpty())
        return;
    QString reason;
    const std::optional<QImage> image = readPicture(path, &reason);
    if (!image) {
        logWarning(QStringLiteral("chosen picture not sent: %1").arg(reason));
        LearnToastUtil::toastWithWindow(window(), reason);
        return;
    }
    if (LearnInputViewDelegate *receiver = m_inputDelegate.get())
        receiver->imageCropedWithImage(*image);
}

void LearnInputView::selectLocalPic()
{
    LearnLogUtil::logInfo(QStringLiteral("open selectLocalPic"), "selectLocalPic()", __LINE__);
    if (!window() || !window()->isVisible())
        return;
    // The chooser may answer long after this call, when the bar is already gone; the guard then
    // drops the path.
    QPointer<LearnInputView> guard(this);
    // Works on a copy, so replacing the shared chooser while this one runs does not destroy it.
    FileChooser chooser = fileChooser() ? fileChooser() : FileChooser(defaultFileChooser);
    chooser(this, [guard](const QString &path) {
        if (guard)
            guard->pictureChosen(path);
    });
}

void LearnInputView::screenShot()
{
    LearnLogUtil::logInfo(QStringLiteral("open screenShot"), "screenShot()", __LINE__);
    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); // as of the click
    // Keeps a single crop window at a time. It is closed before the new one is built because the
    // constructor takes the picture, and the old overlay could otherwise appear in it.
    if (m_cropWindow)
        m_cropWindow->close();
    auto *controller = new LearnCropController(shift, window());
    // Set before the window is shown, so the bar is in place to receive the accepted picture.
    // m_cropWindow is a weak pointer and turns null when the controller is deleted.
    controller->setDelegate(this);
    m_cropWindow = controller;
    controller->present();
}

void LearnInputView::imageCroped(const QImage &image)
{
    if (LearnInputViewDelegate *receiver = m_inputDelegate.get())
        receiver->imageCropedWithImage(image);
}

void LearnInputView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

// A 400 by 150 bar gives a field at (10, 34) sized 380 by 106, ending at 390 and 140. The send
// button then sits at 390 - 6 - 90 = 294 and 140 - 10 - 30 = 100. The + 1 is needed because
// QRect's right() and bottom() are one less than the true edge. In a very small bar the field
// shrinks to zero rather than to a negative size.
void LearnInputView::layoutBar()
{
    const int w = width(), h = height();
    m_localpicView->setGeometry(10, 0, 34, 34);
    m_cropView->setGeometry(50, 0, 34, 34);
    m_textField->setGeometry(10, 34, std::max(0, w - 20), std::max(0, h - 34 - 10));
    const QRect field = m_textField->geometry();
    m_sendContainer->setGeometry(field.right() + 1 - 6 - 90, field.bottom() + 1 - 10 - 30, 90, 30);
}

void LearnInputView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xfd, 0xfe, 0xff));
}
