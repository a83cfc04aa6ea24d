/*
 * Shows the login form, sends the sign-in request and, on success, stores the account choices and
 * swaps the login window for the main one. The remembered digest arrives later through
 * keyringAnswered, so both the placeholder and an automatic sign-in wait for it. Three flags
 * decide whether that digest may still be used: m_defaultAccountHasChanged, m_passwordAskedAgain
 * and m_passwordFieldUsed. Button, Return key and automatic sign-in all go through doLogin, and
 * the HTTP callbacks end the busy state it begins.
 */
#include "modules/login/controllers/LoginViewController.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LogUploader.h"
#include "general/http/LoginHttpService.h"
#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/utils/String.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/AnimatingImageView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"
#include "modules/login/manager/AccountManager.h"
#include "modules/login/manager/UserProfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <utility>

namespace LoginConstant {
namespace close {
// Half the 12-pixel side of the close button, which makes it a circle.
constexpr qreal cornerRadius = 6;
constexpr qint64 backgroundColor = 0xff5f5d;
} // namespace close
namespace containerView {
constexpr qreal cornerRadius = 8;
constexpr qint64 backgroundColor = 0xf5f5f5;
} // namespace containerView
namespace login {
constexpr qreal cornerRadius = 8;
constexpr qint64 backgroundColor = 0xf06450;
constexpr qint64 hoverColor = 0xff8278;
constexpr int fontSize = 16;
} // namespace login
namespace forgot {
constexpr qint64 titleColor = 0x999999;
constexpr qint64 hoverTitleColor = 0xf06450;
constexpr int fontSize = 12;
} // namespace forgot
namespace avatar {
constexpr int diameter = 55;
} // namespace avatar
namespace checkBox {
constexpr qint64 titleColor = 0x999999;
constexpr int fontSize = 12;
} // namespace checkBox
} // namespace LoginConstant

namespace {

// The form has a fixed size and is laid out by absolute positions. Most widths derive from this
// one: the fields, for example, are 360 - 80 = 280 wide, with a margin of 40 on either side.
constexpr int kWidth = 360;
constexpr int kHeight = 520;
// Shown in place of a remembered digest. While m_defaultAccountHasChanged is false, doLogin sends
// the digest itself, so these asterisks are not hashed as if they were a password.
const QString kPasswordPlaceholderText = QStringLiteral("********");
// The login button while either field is empty.
const QColor kDisabledButtonColor(0xb4, 0xb4, 0xb4);

QString checkBoxStyle()
{
    return QStringLiteral("QCheckBox { color: %1; spacing: 6px; }")
        .arg(Color::initWithRgb(LoginConstant::checkBox::titleColor).name());
}

QString textFieldStyle()
{
    return QStringLiteral("QLineEdit { border: none; background: transparent; color: #333333;"
                          " padding: 0 14px; font-size: 14px; }");
}

} // namespace

LoginViewController::LoginViewController(QWidget *parent)
    : QWidget(parent)
    , m_loginHttpService(new LoginHttpService(this))
    , m_featureHttpService(new KeyFeatureHttpService(this))
{
    // False means that the form still stands for the remembered account, which lets doLogin send
    // the stored digest. The value changes to true at the first edit of either field by the user.
    if (AccountManager::shared().shouldRememberAccount())
        m_defaultAccountHasChanged = false;
    setObjectName(QStringLiteral("LoginViewController"));
    setFixedSize(kWidth, kHeight);
    // The controls must exist before configureUI connects their signals and gives one of them the
    // focus.
    setupControls();
    m_loginHttpService->setDelegate(this);
    m_featureHttpService->setDelegate(this);
    configureUI();
    // Requested last, because keyringAnswered uses the text fields and check boxes: even an answer
    // given from within this call finds them built.
    AccountManager::shared().loadRememberedPassword(this, [this] { keyringAnswered(); });
}

LoginViewController::~LoginViewController()
{
    logDebug(QStringLiteral("LoginViewController deinit"));
}

void LoginViewController::setupControls()
{
    using namespace LoginConstant;
    AccountManager &accounts = AccountManager::shared();
    const std::optional<RememberedAccount> remembered = accounts.rememberedAccount();

    m_appNameLabel = new QLabel(Localized(QStringLiteral("Login.AppName")), this);
    m_appNameLabel->setAlignment(Qt::AlignCenter);
    m_appNameLabel->setFont(ViewStyle::pingFang(22));
    m_appNameLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    m_appNameLabel->setGeometry(0, 150, kWidth, 32);

    m_closeButton = new NSHoverButton(this);
    m_closeButton->setGeometry(14, 14, 12, 12);
    m_closeButton->setCornerRadius(close::cornerRadius);
    m_closeButton->setBackgroundColor(Color::initWithRgb(close::backgroundColor));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    // The handler gets a plain QWidget, so it is cast back before the cross is set. The cross is
    // there only while the mouse is over the button.
    m_closeButton->setMouseEnterHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(8, 8)));
    });
    m_closeButton->setMouseExitedHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(QPixmap());
    });
    connect(m_closeButton, &QAbstractButton::clicked, this, &LoginViewController::closeHandle);

    m_avatarImageView = new NSImageView(this);
    m_avatarImageView->setGeometry((kWidth - avatar::diameter) / 2, 78, avatar::diameter, avatar::diameter);
    // Divided as a floating-point number: 55 / 2.0 gives 27.5, the exact radius of a circle, where
    // integer division would give 27.
    m_avatarImageView->setCornerRadius(avatar::diameter / 2.0);
    m_avatarImageView->setImage(
        ViewStyle::namedImage(QStringLiteral("login_avatar"), QSize(avatar::diameter, avatar::diameter)));

    m_textFieldsContainerView = new QWidget(this);
    // The style sheet below selects by this name. Without the selector, the background and the
    // rounded corners would also apply to the child widgets.
    m_textFieldsContainerView->setObjectName(QStringLiteral("textFieldsContainerView"));
    // The height of 96 takes the e-mail field in rows 0 to 46, the separator in row 47 and the
    // password field in rows 48 to 94. Changing one height means moving the others.
    m_textFieldsContainerView->setGeometry(40, 210, kWidth - 80, 96);
    m_textFieldsContainerView->setAttribute(Qt::WA_StyledBackground);
    m_textFieldsContainerView->setStyleSheet(
        QStringLiteral("#textFieldsContainerView { background: %1; border-radius: %2px; }")
            .arg(Color::initWithRgb(containerView::backgroundColor).name())
            .arg(containerView::cornerRadius));
    auto *separator = new QWidget(m_textFieldsContainerView);
    // The line is 360 - 80 - 28 = 252 wide, inset by 14 on both sides to match the text padding of
    // the fields.
    separator->setGeometry(14, 47, kWidth - 80 - 28, 1);
    separator->setStyleSheet(QStringLiteral("background: #e4e4e4;"));

    m_emailTextField = new QLineEdit(m_textFieldsContainerView);
    m_emailTextField->setGeometry(0, 0, kWidth - 80, 47);
    m_emailTextField->setStyleSheet(textFieldStyle());
    m_emailTextField->setPlaceholderText(Localized(QStringLiteral("Login.AccountPlaceholder")));
    // The e-mail is filled in whenever an account is stored, even with remembering switched off: a
    // successful sign-in then still stores the address, with an empty digest.
    m_emailTextField->setText(remembered ? remembered->email : QString());
    m_emailTextField->installEventFilter(this);

    m_passwordTextField = new QLineEdit(m_textFieldsContainerView);
    m_passwordTextField->setGeometry(0, 48, kWidth - 80, 47);
    m_passwordTextField->setStyleSheet(textFieldStyle());
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setPlaceholderText(Localized(QStringLiteral("Login.PasswordPlaceholder")));
    // The digest may not be loaded yet at this point. The field then starts empty, and
    // keyringAnswered puts the placeholder in later.
    const bool showsRememberedPassword =
        accounts.shouldRememberAccount() && remembered && !remembered->password.isEmpty();
    m_passwordTextField->setText(showsRememberedPassword ? kPasswordPlaceholderText : QString());
    m_passwordTextField->installEventFilter(this);

    m_rememberCheckBox = new QCheckBox(Localized(QStringLiteral("Login.Remember")), this);
    m_rememberCheckBox->setFont(ViewStyle::pingFang(checkBox::fontSize));
    m_rememberCheckBox->setStyleSheet(checkBoxStyle());
    m_rememberCheckBox->setGeometry(40, 318, 140, 22);
    m_rememberCheckBox->setChecked(accounts.shouldRememberAccount());
    // The two boxes keep one rule between them: automatic sign-in needs a remembered account.
    // Unticking this one unticks the other, and ticking the other ticks this one. The clicked
    // signal comes from the user only, so the setChecked calls in these handlers do not set each
    // other off.
    connect(m_rememberCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked && m_autoLoginCheckBox)
            m_autoLoginCheckBox->setChecked(false);
    });

    m_autoLoginCheckBox = new QCheckBox(Localized(QStringLiteral("Login.AutoLogin")), this);
    m_autoLoginCheckBox->setFont(ViewStyle::pingFang(checkBox::fontSize));
    m_autoLoginCheckBox->setStyleSheet(checkBoxStyle());
    // The left edge is 360 - 40 - 140 = 180, so the box ends at 320, in line with the right edge
    // of the fields. The right-to-left direction puts the tick box itself at that edge.
    m_autoLoginCheckBox->setGeometry(kWidth - 40 - 140, 318, 140, 22);
    m_autoLoginCheckBox->setLayoutDirection(Qt::RightToLeft);
    // The saved choice is shown only if the password can be kept, since an automatic sign-in has
    // to take the digest from storage.
    m_autoLoginCheckBox->setChecked(accounts.shouldAutoLogin() && accounts.canKeepPassword());
    connect(m_autoLoginCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked && m_rememberCheckBox)
            m_rememberCheckBox->setChecked(true);
    });

    m_errorLabel = new QLabel(this);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(ViewStyle::pingFang(12));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #f06450;"));
    m_errorLabel->setGeometry(40, 346, kWidth - 80, 34);
    m_errorLabel->hide();

    m_loginButton = new NSHoverButton(this);
    m_loginButton->setGeometry(40, 386, kWidth - 80, 44);
    m_loginButton->setCornerRadius(login::cornerRadius);
    m_loginButton->setBackgroundColor(Color::initWithRgb(login::backgroundColor));
    m_loginButton->setCursor(Qt::PointingHandCursor);
    ViewDecorations::setTitle(m_loginButton, Localized(QStringLiteral("Login.LoginButtonTitle")), Qt::white,
                              ViewStyle::pingFang(login::fontSize));
    m_loginButton->setMouseEnterHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setBackgroundColor(Color::initWithRgb(LoginConstant::login::hoverColor));
    });
    m_loginButton->setMouseExitedHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setBackgroundColor(Color::initWithRgb(LoginConstant::login::backgroundColor));
    });
    connect(m_loginButton, &QAbstractButton::clicked, this, &LoginViewController::loginHandle);

    // Created after the login button and therefore stacked above it. Its top is 386 + (44 - 20) /
    // 2 = 398, which centres the 20-pixel image in the button's height.
    m_loadingImageView = new AnimatingImageView(this);
    m_loadingImageView->setGeometry(52, 398, 20, 20);
    m_loadingImageView->setImage(ViewStyle::namedImage(QStringLiteral("login_loading"), QSize(20, 20)));
    m_loadingImageView->hide();

    m_forgotButton = new NSHoverButton(this);
    m_forgotButton->setGeometry((kWidth - 160) / 2, 446, 160, 24);
    m_forgotButton->setCursor(Qt::PointingHandCursor);
    // The colour is part of the title, so a change of colour sets the whole title again. The hover
    // handlers copy this helper because they outlive the function.
    const auto forgotTitle = [](QWidget *view, qint64 color) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            ViewDecorations::setTitle(button, Localized(QStringLiteral("Login.Forgot")), Color::initWithRgb(color),
                                      ViewStyle::pingFang(LoginConstant::forgot::fontSize));
    };
    forgotTitle(m_forgotButton, forgot::titleColor);
    m_forgotButton->setMouseEnterHandle(
        [forgotTitle](QWidget *view) { forgotTitle(view, LoginConstant::forgot::hoverTitleColor); });
    m_forgotButton->setMouseExitedHandle(
        [forgotTitle](QWidget *view) { forgotTitle(view, LoginConstant::forgot::titleColor); });
    connect(m_forgotButton, &QAbstractButton::clicked, this, &LoginViewController::forgotHandle);
}

// Connects the form's behaviour after setupControls has filled the fields. The initial texts were
// set before textChanged was connected, hence the direct call of updateLoginButton.
void LoginViewController::configureUI()
{
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->loginAppearance();

    // The button follows both texts: enabled only with an e-mail and a password.
    connect(m_emailTextField, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    connect(m_passwordTextField, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    updateLoginButton();

    // Only the user's own edits count as a change of the remembered account. The first edit of the
    // e-mail since the field took the focus (the window's opening included) begins its editing.
    connect(m_emailTextField, &QLineEdit::textEdited, this, [this] {
        m_defaultAccountHasChanged = true;
        // The exchange returns the old value, so the password is cleared at the first typed
        // character only. Typing ab into the e-mail field clears it at a and leaves it alone at b.
        if (!std::exchange(m_emailEditingBegun, true))
            askForPasswordAgain();
    });
    connect(m_passwordTextField, &QLineEdit::textEdited, this, [this] {
        m_defaultAccountHasChanged = true;
        m_passwordFieldUsed = true;
    });

    // Return reaches the fields even while the login button is disabled, so the test for empty
    // texts is repeated here.
    const auto returnPressed = [this] {
        if (m_emailTextField->text().isEmpty() || m_passwordTextField->text().isEmpty())
            return;
        logInfo(QStringLiteral("结束输入 enter登录"));
        doLogin();
    };
    connect(m_emailTextField, &QLineEdit::returnPressed, this, returnPressed);
    connect(m_passwordTextField, &QLineEdit::returnPressed, this, returnPressed);

    // Ctrl+W quits from the login window only, not from the windows that follow it.
    auto *quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    quitShortcut->setContext(Qt::WindowShortcut);
    connect(quitShortcut, &QShortcut::activated, this, [] {
        logInfo(QStringLiteral("Command + w 关闭窗口"));
        QApplication::quit();
    });

    // The focus goes to the e-mail field on purpose: focusing the password field would set
    // m_passwordFieldUsed in the event filter, and that stops both the placeholder and the
    // automatic sign-in.
    m_emailTextField->setFocus(Qt::OtherFocusReason);
}

void LoginViewController::updateLoginButton()
{
    // The placeholder counts as a password here, so a remembered account enables the button
    // without any typing.
    const bool filled = !m_emailTextField->text().isEmpty() && !m_passwordTextField->text().isEmpty();
    m_loginButton->setBackgroundColor(filled ? Color::initWithRgb(LoginConstant::login::backgroundColor)
                                             : kDisabledButtonColor);
    m_loginButton->setEnabled(filled);
}

void LoginViewController::setIsLogining(bool value)
{
    m_isLogining = value;
    loginAppearanceWithStatus(value);
}

// Switches the form between idle and busy. While busy, the login button stays enabled and becomes
// the cancel button, and an error from the previous attempt is hidden.
void LoginViewController::loginAppearanceWithStatus(bool busy)
{
    const QFont font = ViewStyle::pingFang(LoginConstant::login::fontSize);
    if (busy) {
        m_errorLabel->hide();
        m_loadingImageView->show();
        m_loadingImageView->startAnimating();
        ViewDecorations::setTitle(m_loginButton, Localized(QStringLiteral("Login.Cancel")), Qt::white, font);
    } else {
        m_loadingImageView->hide();
        m_loadingImageView->stopAnimating();
        ViewDecorations::setTitle(m_loginButton, Localized(QStringLiteral("Login.LoginButtonTitle")), Qt::white, font);
    }
    // The texts must not change during a request: the success handler reads both fields again to
    // store the account, and they have to be the ones that were sent.
    m_emailTextField->setReadOnly(busy);
    m_passwordTextField->setReadOnly(busy);
}

// Finishes what had to wait for the stored password: first the placeholder, then the automatic
// sign-in box, and last a sign-in that was requested too early.
void LoginViewController::keyringAnswered()
{
    m_keyringAnswered = true;
    AccountManager &accounts = AccountManager::shared();
    const std::optional<RememberedAccount> remembered = accounts.rememberedAccount();
    // The placeholder stands for the remembered digest, so it appears only once that is known, and
    // not over anything the teacher has done with the form meanwhile: not under the caret of a
    // teacher who has gone to the password field, where typing would add to it.
    if (m_defaultAccountHasChanged == false && !m_passwordAskedAgain && !m_passwordFieldUsed
        && m_rememberCheckBox->isChecked() && m_passwordTextField->text().isEmpty() && remembered
        && !remembered->password.isEmpty() && m_emailTextField->text() == remembered->email)
        m_passwordTextField->setText(kPasswordPlaceholderText);

    // This changes only the form. The saved choice for automatic sign-in is written again after
    // the next successful sign-in.
    if (!accounts.canKeepPassword()) {
        m_autoLoginCheckBox->setChecked(false);
        m_autoLoginCheckBox->setEnabled(false);
        m_autoLoginCheckBox->setToolTip(Localized(QStringLiteral("Login.AutoLogin.NoKeyring")));
    }
    // The request is cleared as it is read, so one early request leads to one attempt, even if
    // this function should run again.
    if (std::exchange(m_autoLoginRequested, false))
        runAutoLogin();
}

// Works in either order. A call before the stored password is known is noted and carried out by
// keyringAnswered; a call after that runs at once.
void LoginViewController::autoLoginIfNeeded()
{
    if (!m_keyringAnswered) {
        m_autoLoginRequested = true;
        return;
    }
    runAutoLogin();
}

void LoginViewController::runAutoLogin()
{
    AccountManager &accounts = AccountManager::shared();
    // The saved setting decides here, not the check box, which the user may have changed since the
    // form opened.
    if (!accounts.shouldAutoLogin())
        return;
    const std::optional<RememberedAccount> remembered = accounts.rememberedAccount();
    if (!remembered)
        return;
    // Never an empty password: without the digest the teacher signs in by hand.
    if (remembered->password.isEmpty() || m_defaultAccountHasChanged != false || m_passwordAskedAgain) {
        logWarning(QStringLiteral("no remembered password: automatic sign-in skipped"));
        return;
    }
    // The teacher is entering the password by hand; the remembered one was not filled in.
    if (m_passwordFieldUsed) {
        logInfo(QStringLiteral("the password field is in use: automatic sign-in skipped"));
        return;
    }
    logInfo(QStringLiteral("自动登录"));
    doLogin();
}

void LoginViewController::doLogin()
{
    // One sign-in at a time: a Return while busy must not send a second request.
    if (m_isLogining) {
        logInfo(QStringLiteral("login request already running"));
        return;
    }
    // Set before the request goes out. If an answer came from within the login call, setting it
    // afterwards would leave the form busy with no request running.
    setIsLogining(true);
    QString password;
    // The stored password is already an MD5 digest and goes out as it is; hashing it again would
    // give a different value. Text typed by the user is hashed first, so the service gets the same
    // form either way.
    if (m_defaultAccountHasChanged == false) {
        const auto remembered = AccountManager::shared().rememberedAccount();
        password = remembered ? remembered->password : QString();
    } else {
        password = String::md5(m_passwordTextField->text());
    }
    m_loginHttpService->login(m_emailTextField->text(), password);
}

// Returns the form to idle itself instead of waiting for a callback. If the service also reports
// the cancellation, the failure handler applies the idle state once more, which changes nothing,
// and shows no error.
void LoginViewController::cancelLogin()
{
    m_loginHttpService->cancel();
    setIsLogining(false);
}

void LoginViewController::loginHandle()
{
    // The same button starts and cancels, and the busy flag tells which of the two a click means.
    if (m_isLogining) {
        logInfo(QStringLiteral("cancel login request..."));
        cancelLogin();
    } else {
        logInfo(QStringLiteral("手动登录，login request..."));
        doLogin();
    }
}

void LoginViewController::closeHandle()
{
    logDebug(QStringLiteral("退出..."));
    QApplication::quit();
}

void LoginViewController::forgotHandle()
{
    logInfo(QStringLiteral("忘记密码..."));
    auto *alert = new AlertView(QStringLiteral("Please contact your Group leader (FM/TC) to reset your password."),
                                QStringLiteral("OK"), nullptr);
    alert->open();
}

void LoginViewController::endEditing()
{
    // If the e-mail field held the focus, the resulting focus-out event also ends its editing in
    // eventFilter, so the next edit clears the password again.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void LoginViewController::askForPasswordAgain()
{
    // Not an edit by the teacher: the remembered account stays as it was.
    m_passwordTextField->clear();
    // Keeps keyringAnswered from putting the placeholder back and runAutoLogin from using the
    // stored digest. Clearing the field sends textChanged but not textEdited, so the login button
    // is disabled while m_defaultAccountHasChanged keeps its value.
    m_passwordAskedAgain = true;
}

// Watches both text fields without consuming anything: the events still reach the fields through
// the base class's answer. It records when the password field is entered and when editing of the
// e-mail begins and ends.
bool LoginViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_passwordTextField && event->type() == QEvent::FocusIn)
        m_passwordFieldUsed = true;
    if (watched == m_emailTextField) {
        // A read-only field means that a request is running. A click must not clear the password
        // then, because the success handler still needs it.
        if (event->type() == QEvent::MouseButtonPress && !m_emailTextField->isReadOnly()) {
            // A click into the e-mail field begins its editing, also when it has the focus already.
            m_emailEditingBegun = true;
            askForPasswordAgain();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field ends its editing; another window taking the keyboard does not.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Switching to another window and back continues the same editing, so further typing
            // keeps the password. Going to the password field and back ends it, and the next edit
            // of the e-mail clears the password.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_emailEditingBegun = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is one pixel wide and centred on its path. Moved in by half a pixel, it covers
    // exactly the outermost pixels; on the edge itself, half of it would be cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0.0, Color::initWithRgb(0xfff0ec));
    // The tint fades to white at 45 percent of the height, row 234 of 520, and the rest stays
    // white.
    background.setColorAt(0.45, Qt::white);
    painter.fillPath(shape, background);
    painter.setPen(QPen(Color::initWithRgb(0xe8e8e8), 1));
    painter.drawPath(shape);
}

void LoginViewController::showError(const QString &text)
{
    // The message stays until the next attempt begins or a sign-in succeeds; both hide the label.
    m_errorLabel->setText(text);
    m_errorLabel->show();
}

// Replaces the current window with the main window. If none can be built, the function returns
// before touching anything, and the login window stays up.
void LoginViewController::showMasterWindow()
{
    QWidget *master = Storyboard::instantiateInitialController(QStringLiteral("Master"));
    if (!master)
        return;
    AppDelegate &app = AppDelegate::shared();
    if (QWidget *old = app.window()) {
        // Hidden rather than deleted, because the success handler calls this and goes on using its
        // own members afterwards; they would be gone if the old window holds this controller. With
        // the old window as the connection's context, the deletion is dropped if that window has
        // already been destroyed.
        old->hide();
        // Kept hidden while the main window is up, and freed with it: at sign-out, or at quit, when
        // a deletion posted from here would no longer be carried out.
        if (old != master)
            connect(master, &QObject::destroyed, old, [old] { delete old; });
    }
    // From here on the delegate returns the new window, so the old one has to be fetched before
    // this call.
    app.setWindow(master);
    master->show();
    master->raise();
    master->activateWindow();
}

void LoginViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                               const std::optional<QNetworkRequest> &,
                                                               const std::optional<QJsonValue> &data)
{
    // Both services report to this object and are told apart by their address. The answer to the
    // usage report is logged and must not be read as a sign-in.
    if (service == m_featureHttpService) {
        logInfo(QStringLiteral("登录打点成功"));
        return;
    }
    if (service != m_loginHttpService)
        return;

    // Nothing is stored unless the answer names the teacher.
    const QJsonObject object = data && data->isObject() ? data->toObject() : QJsonObject();
    // An answer that is missing or is not an object becomes an empty object. It then has no id and
    // ends in the error below, which shows the message followed by [-1].
    const Teacher teacher{QJsonValue(object)};
    if (!teacher.id || teacher.id->isEmpty()) {
        logError(QStringLiteral("登录失败, 登录返回数据没有用户id"));
        setIsLogining(false);
        const HttpDataError malformed(-1, QStringLiteral("本地解析Data错误"));
        showError(QStringLiteral("%1 [%2]").arg(*malformed.message).arg(*malformed.code));
        return;
    }

    logInfo(QStringLiteral("登录成功!"));
    setIsLogining(false);
    m_errorLabel->hide();

    AccountManager &accounts = AccountManager::shared();
    // The choices are saved only after a successful sign-in, so a failed or cancelled attempt
    // leaves the stored settings as they were.
    accounts.setShouldRememberAccount(m_rememberCheckBox->isChecked());
    accounts.setShouldAutoLogin(m_autoLoginCheckBox->isChecked());
    // Three cases: with remembering off, the address is kept and the digest is emptied; with it on
    // and the form edited, the new address and digest are stored; with it on and nothing edited,
    // the stored account is what was just sent, so nothing is written.
    if (!m_rememberCheckBox->isChecked()) {
        accounts.setRememberedAccount(RememberedAccount{m_emailTextField->text(), QString()});
    } else if (m_defaultAccountHasChanged == true) {
        accounts.setRememberedAccount(
            RememberedAccount{m_emailTextField->text(), String::md5(m_passwordTextField->text())});
    }

    logInfo(QStringLiteral("当前登录用户id = %1").arg(teacher.id.value_or(QString())));
    // Set before the main window is built, so that code running from then on finds the signed-in
    // teacher in the profile.
    UserProfile::shared().user = teacher;
    showMasterWindow();
    LogUploader::shared().upload();
    m_featureHttpService->makePointWhenLogin();
}

void LoginViewController::httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                                     const HttpError &error)
{
    // A failed usage report is only logged. The teacher is already signed in, and the form is not
    // touched.
    if (service == m_featureHttpService) {
        logError(QStringLiteral("登录打点失败，error = %1").arg(error.description()));
        return;
    }
    if (service != m_loginHttpService)
        return;

    // Comes before the cases are told apart, so the form is usable again after each kind of failed
    // sign-in, a cancelled one included.
    setIsLogining(false);
    // Data errors are ruled out first, so a code sent by the service that happens to equal the
    // cancellation code is still shown as an error.
    if (!error.isDataError() && error.code() == HttpErrorCode::Login::cancelled) {
        logInfo(QStringLiteral("登录被取消"));
        return;
    }
    if (const HttpDataError *dataError = error.dataError()) {
        logError(QStringLiteral("登录失败, HttpDataError = %1").arg(dataError->description()));
        // An error without a code counts as -1. Two known codes get their own localized text;
        // others show the service's message with the number, so the message Busy with code 7
        // appears as Busy [7].
        const qint64 code = dataError->code.value_or(-1);
        if (code == HttpErrorCode::Login::wrongPassword)
            showError(Localized(QStringLiteral("Login.Error.Password")));
        else if (code == HttpErrorCode::Login::accountNotFound)
            showError(Localized(QStringLiteral("Login.Error.Account")));
        else
            showError(QStringLiteral("%1 [%2]").arg(dataError->message.value_or(QString())).arg(code));
        return;
    }
    logError(QStringLiteral("登录失败, NSError = %1").arg(error.description()));
    // Errors that did not come as data from the service end here. A missing connection has its own
    // text, and the others share one general text with the code in brackets.
    if (error.code() == HttpErrorCode::Login::notConnected)
        showError(Localized(QStringLiteral("Login.Error.Network")));
    else
        showError(QStringLiteral("%1 [%2]").arg(Localized(QStringLiteral("Login.Error.Unknown"))).arg(error.code()));
}
