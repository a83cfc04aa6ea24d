/*
 * Drives the login form with simulated keys, clicks and direct calls, and judges the outcome in
 * three places: the requests the sample service recorded, the state in AccountManager and
 * UserProfile, and the form's own controls. The form is taken from AppDelegate's current window
 * once showLogin has run. Account preferences that should prefill the form are therefore stored
 * before that call. Answers arrive through the event loop, so checks that depend on one follow a
 * bounded wait, while the busy state is checked right after the call that changes it.
 */
#include "ShellTestFixture.h"

#include "general/http/HttpDataError.h"
#include "general/http/LoginHttpService.h"
#include "general/utils/Localized.h"
#include "general/utils/String.h"
#include "general/views/NSHoverButton.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// The same credentials that the fixture's signInThroughTheLoginWindow types.
const QString kEmail = QStringLiteral("teacher@example.com");
const QString kPassword = QStringLiteral("pemvo-sample");

} // namespace

class LoginFlow : public ShellTest
{
protected:
    // Null when the current window is not a LoginWindow, so callers assert on the result before
    // using it.
    LoginViewController *openLoginWindow()
    {
        AppDelegate::shared().showLogin();
        auto *window = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
        return window ? window->contentViewController() : nullptr;
    }

    // Key events make the field emit textEdited as it does for a user; setText, which other tests
    // use, emits only textChanged.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // True once no sign-in is running, whatever its result, so the caller still has to check how
    // it ended. Call it after the sign-in has begun: an idle form meets the condition too.
    bool waitForIdle(LoginViewController *login)
    {
        return testsupport::waitUntil([login] { return !login->isLogining(); }, 10000);
    }
};

TEST_F(LoginFlow, TypedPasswordIsSentAsItsDigestAndSuccessOpensTheMainWindow)
{
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    // The button is checked in three states: both fields empty, only the e-mail filled, both
    // filled. Only the last enables it.
    EXPECT_FALSE(login->loginButton()->isEnabled());
    type(login->emailTextField(), kEmail);
    EXPECT_FALSE(login->loginButton()->isEnabled());
    type(login->passwordTextField(), kPassword);
    EXPECT_TRUE(login->loginButton()->isEnabled());
    // Ticked so that the account is stored on success; automatic login stays unticked, and both
    // choices are checked at the end.
    login->rememberCheckBox()->click();

    // Return in the password field starts the sign-in. The busy state and the read-only field are
    // expected at once, before the event loop has run.
    QTest::keyClick(login->passwordTextField(), Qt::Key_Return);
    EXPECT_TRUE(login->isLogining());
    EXPECT_TRUE(login->passwordTextField()->isReadOnly());
    // The main window taking the login window's place is the sign of success; the form is not
    // touched after this.
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); }, 10000));

    // The list is kept in a local because the reference below points into it.
    const auto requests = requestsTo("/PcTeacher/login");
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    EXPECT_EQ(request.method, QString("POST"));
    EXPECT_EQ(request.param("username"), kEmail);
    EXPECT_EQ(request.param("password"), String::md5(kPassword));
    EXPECT_EQ(request.param("source"), QString("10"));
    EXPECT_EQ(request.param("sdk_type"), QString("2"));
    // Only their presence is checked, so the test does not depend on particular values.
    EXPECT_FALSE(request.param("version").isEmpty());
    EXPECT_FALSE(request.param("os").isEmpty());

    EXPECT_EQ(UserProfile::shared().id(), std::optional<QString>("80231"));
    AccountManager &accounts = AccountManager::shared();
    EXPECT_TRUE(accounts.shouldRememberAccount());
    EXPECT_FALSE(accounts.shouldAutoLogin());
    // What is remembered is the digest, never the typed text; the next test signs in from such a
    // record.
    EXPECT_EQ(accounts.rememberedAccount(), (RememberedAccount{kEmail, String::md5(kPassword)}));
    // The usage event and the log upload follow the sign-in.
    EXPECT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/Public/kv").isEmpty(); }, 10000));
    EXPECT_TRUE(requestsTo("/Public/kv").first().param("json_str").contains("user/login"));
}

TEST_F(LoginFlow, ARememberedAccountSendsItsStoredDigestUnchanged)
{
    // If the form took the stored digest for a password and hashed it again, the request would
    // carry the digest of a digest and the last check would fail.
    const QString digest = String::md5(kPassword);
    AccountManager &accounts = AccountManager::shared();
    // All three settings have to be in place before showLogin, which reads them to prefill the
    // form and to start the sign-in.
    accounts.setShouldRememberAccount(true);
    accounts.setShouldAutoLogin(true);
    accounts.setRememberedAccount(RememberedAccount{kEmail, digest});

    AppDelegate::shared().showLogin(); // signs in by itself
    auto *window = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
    ASSERT_NE(window, nullptr);
    LoginViewController *login = window->contentViewController();
    // The field shows eight asterisks in place of a password, and this placeholder must not count
    // as an edit: the optional holds false rather than being empty.
    EXPECT_EQ(login->passwordTextField()->text(), QString("********"));
    EXPECT_EQ(login->defaultAccountHasChanged(), std::optional<bool>(false));
    EXPECT_TRUE(login->isLogining());

    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/PcTeacher/login").isEmpty(); }, 10000));
    EXPECT_EQ(requestsTo("/PcTeacher/login").first().param("password"), digest);
}

TEST_F(LoginFlow, EditingTheRememberedAccountSendsTheDigestOfWhatWasTyped)
{
    AccountManager &accounts = AccountManager::shared();
    accounts.setShouldRememberAccount(true);
    // The stored digest differs from that of kPassword, so the request reveals which of the two
    // was used. Automatic login is left off, so the form waits for the edit.
    accounts.setRememberedAccount(RememberedAccount{kEmail, String::md5("old password")});
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);

    // Typing alone would add to the placeholder's asterisks, and the digest would then cover both.
    login->passwordTextField()->clear();
    type(login->passwordTextField(), kPassword);
    EXPECT_EQ(login->defaultAccountHasChanged(), std::optional<bool>(true));
    login->loginHandle();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/PcTeacher/login").isEmpty(); }, 10000));
    EXPECT_EQ(requestsTo("/PcTeacher/login").first().param("password"), String::md5(kPassword));
}

TEST_F(LoginFlow, ErrorLabelForEachKindOfFailure)
{
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    // One failure and what the label should make of it; text is compared only when the label is to
    // be shown.
    struct Case
    {
        HttpError error;
        bool labelShown;
        QString text;
    };
    // Codes 410 and 404 have texts of their own, while another service code shows its message with
    // the code, as in "服务器错误 [500]". Among transport errors, -1009 has its own text, -1001 gets
    // the general one followed by " [-1001]", and the cancelled -999 shows nothing.
    const Case cases[] = {
        {HttpError::data(HttpDataError(410, "wrong")), true, Localized("Login.Error.Password")},
        {HttpError::data(HttpDataError(404, "missing")), true, Localized("Login.Error.Account")},
        {HttpError::data(HttpDataError(500, "服务器错误")), true, QString("服务器错误 [500]")},
        {HttpError::transport(-1009, "offline"), true, Localized("Login.Error.Network")},
        {HttpError::transport(-1001, "timed out"), true, Localized("Login.Error.Unknown") + " [-1001]"},
        {HttpError::transport(-999, "cancelled"), false, QString()},
    };
    for (const Case &c : cases) {
        // Each case starts busy and with the label hidden. Without the reset, the -999 case would
        // find the label still shown from the -1001 case.
        login->errorLabel()->hide();
        login->setIsLogining(true);
        // Calls the delegate method directly, so no request is sent and each error reaches the
        // form exactly as listed.
        login->httpServiceFailedWithError(login->loginHttpService(), std::nullopt, c.error);
        EXPECT_FALSE(login->isLogining());
        // isVisibleTo asks whether the label would show if the form did, so the result does not
        // hinge on the window being on screen.
        EXPECT_EQ(login->errorLabel()->isVisibleTo(login), c.labelShown) << c.error.code();
        if (c.labelShown) {
            EXPECT_EQ(login->errorLabel()->text(), c.text) << c.error.code();
        }
    }
}

TEST_F(LoginFlow, WrongPasswordFromTheServiceLeavesTheRememberedAccountAlone)
{
    AccountManager &accounts = AccountManager::shared();
    accounts.setShouldRememberAccount(true);
    // A different account from the one tried below, so that any overwriting shows.
    accounts.setRememberedAccount(RememberedAccount{"other@example.com", "abc"});
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    login->emailTextField()->setText(kEmail);
    login->passwordTextField()->setText("not the password");
    // Ticked to prove that a failed sign-in does not store the choice: shouldAutoLogin must still
    // be false at the end.
    login->autoLoginCheckBox()->click();
    login->loginHandle();
    ASSERT_TRUE(waitForIdle(login));
    EXPECT_EQ(login->errorLabel()->text(), Localized("Login.Error.Password"));
    EXPECT_FALSE(accounts.shouldAutoLogin());
    EXPECT_EQ(accounts.rememberedAccount(), (RememberedAccount{"other@example.com", "abc"}));
    EXPECT_FALSE(UserProfile::shared().id().has_value());
}

TEST_F(LoginFlow, AnAnswerWithoutATeacherIdStoresNothing)
{
    // Four kinds of data that hold no usable id: null, an array instead of an object, an object
    // without the key, and an empty id.
    for (const char *data : {"null", "[1,2]", "{\"nickname\": \"Emma\"}", "{\"id\": \"\"}"}) {
        // Status and errorCode both report success, so only the data can make the sign-in fail.
        // For the first entry the body ends in "data": null.
        service->setOverride("/PcTeacher/login", 200,
                             QStringLiteral(R"({"errorCode": 200, "errorMsg": "", "data": %1})").arg(data).toUtf8());
        LoginViewController *login = openLoginWindow();
        ASSERT_NE(login, nullptr);
        login->emailTextField()->setText(kEmail);
        login->passwordTextField()->setText(kPassword);
        // With the box ticked, a sign-in wrongly taken for a success would store the flag checked
        // below.
        login->rememberCheckBox()->click();
        login->loginHandle();
        ASSERT_TRUE(waitForIdle(login)) << data;
        EXPECT_TRUE(login->errorLabel()->isVisibleTo(login)) << data;
        EXPECT_FALSE(UserProfile::shared().id().has_value()) << data;
        EXPECT_FALSE(AccountManager::shared().shouldRememberAccount()) << data;
        EXPECT_TRUE(qobject_cast<LoginWindow *>(AppDelegate::shared().window())) << data;
    }
}

TEST_F(LoginFlow, CancellingASlowSignInReturnsToTheIdleFormWithoutAnError)
{
    // The service keeps its answer back, so the sign-in is still running when the test cancels it.
    service->holdAnswers("/PcTeacher/login");
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    login->emailTextField()->setText(kEmail);
    login->passwordTextField()->setText(kPassword);
    login->loginHandle();
    // The QPointer serves twice: to show that the second start leaves the same reply in place, and
    // to tell when that reply has been deleted.
    const QPointer<QNetworkReply> first = login->loginHttpService()->request();
    ASSERT_TRUE(first);
    login->doLogin(); // a second start while busy is ignored
    EXPECT_EQ(login->loginHttpService()->request(), first.data());
    // The request must have reached the service before the cancel, or the count of one below could
    // come out as zero.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !service->requests().isEmpty(); }, 10000));
    login->loginHandle(); // busy: cancels
    EXPECT_FALSE(login->isLogining());
    EXPECT_FALSE(login->emailTextField()->isReadOnly());
    // The cancelled request reports on a later turn and is released after that.
    ASSERT_TRUE(testsupport::waitUntil([&first] { return first.isNull(); }, 10000));
    // Checked only after the reply is gone, because the report of the cancellation comes late and
    // an earlier check would miss a label it had shown.
    EXPECT_FALSE(login->errorLabel()->isVisibleTo(login));
    // One request in all: the ignored second start sent none.
    EXPECT_EQ(requestsTo("/PcTeacher/login").size(), 1);
    service->releaseAnswers("/PcTeacher/login");
}

TEST_F(LoginFlow, CheckBoxesAndTheEmailFieldFollowEachOther)
{
    AccountManager::shared().setShouldRememberAccount(true);
    // The digest is not compared with anything here, so a short text will do.
    AccountManager::shared().setRememberedAccount(RememberedAccount{kEmail, "d"});
    LoginViewController *login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    QCheckBox *remember = login->rememberCheckBox();
    QCheckBox *autoLogin = login->autoLoginCheckBox();
    EXPECT_TRUE(remember->isChecked());
    // Automatic login depends on a remembered account: unticking remember takes automatic login
    // with it, and ticking automatic login brings remember back.
    autoLogin->click();
    EXPECT_TRUE(autoLogin->isChecked());
    remember->click();
    EXPECT_FALSE(remember->isChecked());
    EXPECT_FALSE(autoLogin->isChecked());
    autoLogin->click();
    EXPECT_TRUE(remember->isChecked());

    // Clicking into the e-mail field asks for the password again, without counting as an edit.
    EXPECT_EQ(login->passwordTextField()->text(), QString("********"));
    // A widget gets keyboard focus only in the active window. Focus is put in the password field
    // first, so that the click really moves it into the e-mail field.
    QApplication::setActiveWindow(login->window());
    login->passwordTextField()->setFocus();
    QTest::mouseClick(login->emailTextField(), Qt::LeftButton);
    EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
    EXPECT_EQ(login->defaultAccountHasChanged(), std::optional<bool>(false));
    EXPECT_FALSE(login->loginButton()->isEnabled());
}

// Unlike the test before, the e-mail field has the focus from the start, so neither a click nor a
// key brings a change of focus that could clear the placeholder.
TEST_F(LoginFlow, BeginningToEditTheFocusedEmailFieldAsksForThePasswordAgain)
{
    AccountManager &accounts = AccountManager::shared();
    accounts.setShouldRememberAccount(true);
    accounts.setRememberedAccount(RememberedAccount{kEmail, String::md5("old password")});
    // The window opens with the e-mail field focused and the remembered password's placeholder.
    const auto open = [this]() -> LoginViewController * {
        LoginViewController *login = openLoginWindow();
        // The lambda returns a value, which rules out ASSERT macros inside it; null is passed on
        // and the callers assert.
        if (!login)
            return nullptr;
        QApplication::setActiveWindow(login->window());
        EXPECT_TRUE(login->emailTextField()->hasFocus());
        EXPECT_EQ(login->passwordTextField()->text(), QString("********"));
        EXPECT_TRUE(login->loginButton()->isEnabled());
        return login;
    };

    // A click into the field: the placeholder goes, and that is no edit of the account.
    LoginViewController *clicked = open();
    ASSERT_NE(clicked, nullptr);
    QTest::mouseClick(clicked->emailTextField(), Qt::LeftButton);
    EXPECT_TRUE(clicked->passwordTextField()->text().isEmpty());
    EXPECT_FALSE(clicked->loginButton()->isEnabled());
    EXPECT_EQ(clicked->defaultAccountHasChanged(), std::optional<bool>(false));

    // Typing in the field: the placeholder goes with the first key, and the password typed next
    // is the one sent.
    LoginViewController *typed = open();
    ASSERT_NE(typed, nullptr);
    // Backspace removes the last letter of the address and the next keys put it back. The e-mail
    // ends up equal to the remembered one, yet the digest sent must be that of the newly typed
    // password and not the stored one.
    QTest::keyClick(typed->emailTextField(), Qt::Key_Backspace);
    EXPECT_TRUE(typed->passwordTextField()->text().isEmpty());
    EXPECT_FALSE(typed->loginButton()->isEnabled());
    EXPECT_EQ(typed->defaultAccountHasChanged(), std::optional<bool>(true));
    QTest::keyClicks(typed->emailTextField(), kEmail.right(1));
    EXPECT_EQ(typed->emailTextField()->text(), kEmail);
    type(typed->passwordTextField(), kPassword);
    ASSERT_TRUE(typed->loginButton()->isEnabled());
    typed->loginButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/PcTeacher/login").isEmpty(); }, 10000));
    EXPECT_EQ(requestsTo("/PcTeacher/login").first().param("password"), String::md5(kPassword));
}
