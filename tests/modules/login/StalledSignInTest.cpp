// Signing in against a service that takes the request and never answers: the request times out
// and the form says so, instead of going quiet as a cancelled sign-in does.
#include "ShellTestFixture.h"

#include "general/http/HttpService.h"
#include "general/http/LoginHttpService.h"
#include "general/utils/Localized.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The transfer timeout is static on HttpService, so a value set in one test would carry over to
// later tests in the same process. TearDown puts the default back, and it runs even when an ASSERT
// has ended the test body early.
class StalledSignIn : public ShellTest
{
protected:
    void TearDown() override
    {
        HttpService::setTransferTimeoutForTesting(HttpService::kDefaultTransferTimeout);
        ShellTest::TearDown();
    }
};

} // namespace

TEST_F(StalledSignIn, TheFormGoesIdleAndShowsTheTimeOut)
{
    service->holdAnswers("/PcTeacher/login");
    // Set before the form sends its request. 300 ms is far below the 10000 ms wait further down,
    // so a slow machine still sees the timeout inside that wait.
    HttpService::setTransferTimeoutForTesting(std::chrono::milliseconds(300));
    AppDelegate::shared().showLogin();
    auto *window = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
    ASSERT_NE(window, nullptr);
    LoginViewController *login = window->contentViewController();
    login->emailTextField()->setText(QStringLiteral("teacher@example.com"));
    login->passwordTextField()->setText(QStringLiteral("pemvo-sample"));
    login->loginHandle();
    // Shows that a sign-in is really pending. Without this, the wait for isLogining() to turn
    // false could pass at once.
    ASSERT_TRUE(login->isLogining());
    ASSERT_TRUE(testsupport::waitUntil([login] { return !login->isLogining(); }, 10000));
    EXPECT_EQ(requestsTo("/PcTeacher/login").size(), 1);
    EXPECT_FALSE(login->emailTextField()->isReadOnly());
    EXPECT_TRUE(login->errorLabel()->isVisibleTo(login));
    // -1001 is the transport code for a timed-out request; the form appends it to the localized
    // text.
    EXPECT_EQ(login->errorLabel()->text(), Localized("Login.Error.Unknown") + " [-1001]");
    EXPECT_EQ(AppDelegate::shared().window(), window);
    service->releaseAnswers("/PcTeacher/login");
}
