#pragma once
// The login form: e-mail and password, the two sign-in choices, the login button (which also
// cancels a running sign-in), the forgotten-password help and the error line of a failed
// sign-in. It signs the teacher in through LoginHttpService and, on success, stores the account
// choices and the profile and puts the main window in the login window's place.

#include "general/http/HttpDelegate.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AnimatingImageView;
class KeyFeatureHttpService;
class LoginHttpService;
class NSHoverButton;
class NSImageView;
class QCheckBox;
class QLabel;
class QLineEdit;

class LoginViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
public:
    explicit LoginViewController(QWidget *parent = nullptr);
    ~LoginViewController() override;

    bool isLogining() const { return m_isLogining; }
    void setIsLogining(bool value);
    std::optional<bool> defaultAccountHasChanged() const { return m_defaultAccountHasChanged; }

    // Signs in when the teacher chose automatic sign-in and an account is remembered with its
    // digest: at once when the keyring has answered, else as soon as it answers (a time-out
    // counts as no digest, and then nothing is sent).
    void autoLoginIfNeeded();
    // Whether the keyring has answered (or timed out) since the form was built.
    bool hasKeyringAnswered() const { return m_keyringAnswered; }
    void doLogin();
    void cancelLogin();

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

    // The controls, for the window and for tests.
    QLineEdit *emailTextField() const { return m_emailTextField; }
    QLineEdit *passwordTextField() const { return m_passwordTextField; }
    QCheckBox *rememberCheckBox() const { return m_rememberCheckBox; }
    QCheckBox *autoLoginCheckBox() const { return m_autoLoginCheckBox; }
    QLabel *errorLabel() const { return m_errorLabel; }
    NSHoverButton *loginButton() const { return m_loginButton; }
    NSHoverButton *forgotButton() const { return m_forgotButton; }
    NSHoverButton *closeButton() const { return m_closeButton; }
    AnimatingImageView *loadingImageView() const { return m_loadingImageView; }
    LoginHttpService *loginHttpService() const { return m_loginHttpService; }

    void closeHandle();
    void loginHandle();
    void forgotHandle();
    void endEditing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void configureUI();
    void setupControls();
    void updateLoginButton();
    void loginAppearanceWithStatus(bool busy);
    void showMasterWindow();
    void showError(const QString &text);
    void keyringAnswered();
    void runAutoLogin();
    void askForPasswordAgain();

    QLabel *m_appNameLabel = nullptr;
    NSHoverButton *m_closeButton = nullptr;
    AnimatingImageView *m_loadingImageView = nullptr;
    NSImageView *m_avatarImageView = nullptr;
    QWidget *m_textFieldsContainerView = nullptr;
    QLineEdit *m_emailTextField = nullptr;
    QLineEdit *m_passwordTextField = nullptr;
    QCheckBox *m_rememberCheckBox = nullptr;
    QCheckBox *m_autoLoginCheckBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    NSHoverButton *m_loginButton = nullptr;
    NSHoverButton *m_forgotButton = nullptr;

    LoginHttpService *m_loginHttpService = nullptr;
    KeyFeatureHttpService *m_featureHttpService = nullptr;
    bool m_isLogining = false;
    std::optional<bool> m_defaultAccountHasChanged;
    bool m_keyringAnswered = false;
    bool m_autoLoginRequested = false;
    // The teacher began editing the e-mail, which asks for the password again.
    bool m_passwordAskedAgain = false;
    // The e-mail field's editing has begun since it last took the focus.
    bool m_emailEditingBegun = false;
    // The password field has had the focus, or been typed in, since the window opened.
    bool m_passwordFieldUsed = false;
};
