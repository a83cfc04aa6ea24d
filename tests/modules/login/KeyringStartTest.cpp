// Start-up with a keyring that answers late, never, or is not there: the login form never waits
// in a loop of its own, signs in automatically only with the remembered digest, and says why when
// automatic sign-in cannot be offered.

#include "ShellTestFixture.h"

#include "general/http/LoginHttpService.h"
#include "general/utils/Localized.h"
#include "general/utils/String.h"
#include "general/views/NSHoverButton.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

namespace {

const QString kEmail = QStringLiteral("teacher@example.com");
// The digest of the very text the tests type into the password field, so an automatic sign-in and
// one by hand are expected to send the same value.
const QString kDigest = String::md5(QStringLiteral("pemvo-sample"));

// A keyring whose reads wait until the test answers them (or forever).
class HeldKeyring final : public SecretStore
{
public:
    explicit HeldKeyring(QHash<QString, QString> values) : m_values(std::move(values)) {}

    bool isAvailable() const override { return true; }
    // Nothing is looked up here. The read is queued and the value fetched when answer() runs, so a
    // write or removal made in between shows in the result. The QPointer turns null if the context
    // object is destroyed first, and the callback is then skipped.
    void read(const QString &key, QObject *context, ReadDone done) override
    {
        const QPointer<QObject> guard(context);
        m_pending.append([this, key, guard, done] {
            if (guard && done)
                done(m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt);
        });
    }
    // Only reads are held back; a write takes effect and reports success at once.
    void write(const QString &key, const QString &secret, QObject *, WriteDone done) override
    {
        m_values.insert(key, secret);
        if (done)
            done(true);
    }
    void remove(const QString &key) override { m_values.remove(key); }

    bool hasPendingRead() const { return !m_pending.isEmpty(); }
    void answer()
    {
        // The queue is emptied before the callbacks run. One that starts another read then appends
        // to the new list instead of the one being looped over, and that read waits for the next
        // answer().
        const auto pending = std::exchange(m_pending, {});
        for (const auto &run : pending)
            run();
    }

private:
    QHash<QString, QString> m_values;
    QList<std::function<void()>> m_pending;
};

} // namespace

class KeyringStart : public ShellTest
{
protected:
    // The base set-up runs first, and the stored login is then written through the shared manager.
    // Tests that bring their own keyring replace the store afterwards; the flags and e-mail
    // written here stay in place.
    void SetUp() override
    {
        ShellTest::SetUp();
        // What an earlier run stored: the flags, the e-mail, and the digest in the keyring.
        AccountManager &accounts = AccountManager::shared();
        accounts.setShouldRememberAccount(true);
        accounts.setShouldAutoLogin(true);
        accounts.setRememberedAccount(RememberedAccount{kEmail, kDigest});
    }

    void TearDown() override
    {
        // The manager is shared by the tests, so a timeout shortened by one of them has to be put
        // back for the next.
        AccountManager::shared().setKeyringTimeout(5000);
        ShellTest::TearDown();
    }

    // Shows the login window the way the application does. The result is null when the current
    // window is not a login window, which is why the tests assert on it before going on.
    LoginViewController *startUp()
    {
        AppDelegate::shared().showLogin();
        auto *window = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
        return window ? window->contentViewController() : nullptr;
    }

    static QString keyOf(const QString &email) { return QStringLiteral("kRememberAccountPasswordKey:") + email; }
};

// Follows one start in two halves. Before the answer the form shows the e-mail, no password and a
// disabled login button, and sends nothing. After it the password field is filled, the sign-in
// starts by itself and the main window replaces the login window.
TEST_F(KeyringStart, ALateKeyringAnswerFillsTheFormAndThenSignsIn)
{
    auto *keyring = new HeldKeyring({{keyOf(kEmail), kDigest}});
    // The manager takes ownership here. The raw pointer is kept to release the answer later and is
    // valid only as long as the manager holds this store.
    AccountManager::shared().setSecretStore(std::unique_ptr<SecretStore>(keyring));

    const int ownLevel = QThread::currentThread()->loopLevel();
    LoginViewController *login = startUp();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(QThread::currentThread()->loopLevel(), ownLevel);
    // The read is still open after startUp() has returned, so the form was shown without waiting
    // for it.
    ASSERT_TRUE(keyring->hasPendingRead());
    EXPECT_FALSE(login->hasKeyringAnswered());
    EXPECT_FALSE(login->isLogining());
    EXPECT_EQ(login->emailTextField()->text(), kEmail);
    EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
    EXPECT_FALSE(login->loginButton()->isEnabled());
    // Gives a sign-in that had merely been queued the chance to run before the check that none was
    // sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo("/PcTeacher/login").isEmpty());

    // The queued callbacks run inside this call, so the form can be checked straight afterwards.
    keyring->answer();
    EXPECT_TRUE(login->hasKeyringAnswered());
    // The field holds a fixed mask of eight asterisks, while the request further down carries the
    // digest. The mask itself must not be hashed and sent.
    EXPECT_EQ(login->passwordTextField()->text(), QStringLiteral("********"));
    EXPECT_TRUE(login->autoLoginCheckBox()->isEnabled());
    EXPECT_TRUE(login->isLogining());
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/PcTeacher/login").isEmpty(); }, 10000));
    EXPECT_EQ(requestsTo("/PcTeacher/login").first().param("password"), kDigest);
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); }, 10000));
}

// The store is made by a function because each case needs a fresh one that it can hand over to the
// manager.
struct NoDigestCase
{
    const char *label;
    std::function<std::unique_ptr<SecretStore>()> store;
    bool autoLoginOffered;
};

// Three ways to end up without a digest, told apart by whether automatic sign-in is still offered.
// A missing or silent keyring switches it off with a reason in the tooltip. A keyring that works
// but is empty leaves it on, since the digest can be stored at the next sign-in.
TEST_F(KeyringStart, WithoutTheDigestNothingIsSentAndTheFormSaysWhyAutoSignInIsOff)
{
    const NoDigestCase cases[] = {
        {"no keyring", [] { return SecretStore::unavailable(); }, false},
        {"the keyring does not answer", [] { return std::make_unique<HeldKeyring>(QHash<QString, QString>{}); }, false},
        {"the keyring holds no digest", [] { return SecretStore::memory(); }, true},
    };
    for (const NoDigestCase &c : cases) {
        SCOPED_TRACE(c.label);
        service->clearRequests();
        AccountManager &accounts = AccountManager::shared();
        accounts.setSecretStore(c.store());
        // The second case has a keyring whose read is not answered, so hasKeyringAnswered() turns
        // true there because this time runs out. Shortening it to 50 ms keeps the test quick.
        accounts.setKeyringTimeout(50);
        LoginViewController *login = startUp();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([login] { return login->hasKeyringAnswered(); }, 20000));
        // Several rounds, because one queued event may post another; a sign-in started that way
        // would show in the checks below.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(login->isLogining());
        EXPECT_TRUE(requestsTo("/PcTeacher/login").isEmpty());
        EXPECT_TRUE(login->passwordTextField()->text().isEmpty());

        QCheckBox *autoLogin = login->autoLoginCheckBox();
        // One flag settles three things: the box is enabled, ticked and without a tooltip, or it
        // is disabled, unticked and explains itself.
        EXPECT_EQ(autoLogin->isEnabled(), c.autoLoginOffered);
        EXPECT_EQ(autoLogin->isChecked(), c.autoLoginOffered);
        EXPECT_EQ(autoLogin->toolTip().isEmpty(), c.autoLoginOffered);
        if (!c.autoLoginOffered) {
            EXPECT_EQ(autoLogin->toolTip(), Localized("Login.AutoLogin.NoKeyring"));
        }

        // Signing in by hand works; automatic sign-in is kept only where it can work.
        login->passwordTextField()->setFocus();
        QTest::keyClicks(login->passwordTextField(), QStringLiteral("pemvo-sample"));
        login->loginHandle();
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); }, 10000));
        EXPECT_EQ(requestsTo("/PcTeacher/login").first().param("password"), kDigest);
        EXPECT_EQ(accounts.shouldAutoLogin(), c.autoLoginOffered);
        // Where the keyring failed, the account is still remembered but its password is empty, so
        // the next start would again have nothing to sign in with.
        EXPECT_EQ(accounts.rememberedAccount()->password, c.autoLoginOffered ? kDigest : QString());

        // The next start of this case begins from the stored choices again.
        UserProfile::shared().user.reset();
        // The store has to be replaced before the flag is set: the manager keeps automatic sign-in
        // only where the digest can be kept, so in the other order the flag would be dropped.
        accounts.setSecretStore(SecretStore::memory());
        accounts.setShouldAutoLogin(true);
        accounts.setRememberedAccount(RememberedAccount{kEmail, kDigest});
    }
}

// The sign-in is started with nothing to send. The form turns busy at first and must then leave
// that state by itself, with an error shown and no request made.
TEST_F(KeyringStart, AnEmptyAccountEndsTheBusyStateInsteadOfSpinning)
{
    AccountManager &accounts = AccountManager::shared();
    accounts.setShouldAutoLogin(false);
    accounts.setRememberedAccount(RememberedAccount{QString(), QString()});
    LoginViewController *login = startUp();
    ASSERT_NE(login, nullptr);
    // False means the form still stands on the remembered account, so doLogin() uses that one and
    // not typed input. Comparing with an optional also rules out the state where no answer is
    // known.
    ASSERT_EQ(login->defaultAccountHasChanged(), std::optional<bool>(false));
    login->doLogin(); // the remembered, empty account
    EXPECT_TRUE(login->isLogining());
    ASSERT_TRUE(testsupport::waitUntil([login] { return !login->isLogining(); }, 20000));
    // isVisibleTo() asks about the label relative to the form, so the result does not depend on
    // whether the window itself is on screen.
    EXPECT_TRUE(login->errorLabel()->isVisibleTo(login));
    EXPECT_TRUE(requestsTo("/PcTeacher/login").isEmpty());
}

// A click made while the keyring is still silent means the teacher has begun to use the form. The
// late digest must then neither fill the password field nor start a sign-in, although automatic
// sign-in is on.
TEST_F(KeyringStart, AClickIntoTheEmailFieldBeforeTheKeyringAnswersKeepsThePasswordAskedFor)
{
    auto *keyring = new HeldKeyring({{keyOf(kEmail), kDigest}});
    AccountManager::shared().setSecretStore(std::unique_ptr<SecretStore>(keyring));
    LoginViewController *login = startUp();
    ASSERT_NE(login, nullptr);
    // A widget has keyboard focus only in the active window, so without this the hasFocus() check
    // could fail on a form that is set up correctly.
    QApplication::setActiveWindow(login->window());
    ASSERT_TRUE(login->emailTextField()->hasFocus());

    // The field already has the focus, so this click changes no focus; the click itself has to be
    // noticed.
    QTest::mouseClick(login->emailTextField(), Qt::LeftButton);
    keyring->answer();
    EXPECT_TRUE(login->hasKeyringAnswered());
    EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_FALSE(login->isLogining());
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo("/PcTeacher/login").isEmpty());
}

struct LatePasswordCase
{
    const char *label;
    bool autoLogin;
    // The teacher leaves the password field again (Shift+Tab) before the keyring answers.
    bool focusLeftAgain;
};

// The teacher reaches the password field before the keyring answers and types a new password
// afterwards. In each row the late digest must leave the field empty and start nothing, so that
// the typed password is what gets sent.
TEST_F(KeyringStart, AClickIntoThePasswordFieldBeforeTheKeyringAnswersKeepsItForTheTypedPassword)
{
    const LatePasswordCase cases[] = {
        {"automatic sign-in off", false, false},
        {"automatic sign-in on", true, false},
        {"automatic sign-in on, the field left again", true, true},
    };
    for (const LatePasswordCase &c : cases) {
        SCOPED_TRACE(c.label);
        service->clearRequests();
        // The previous row ended signed in; the next start has to begin without a user.
        UserProfile::shared().user.reset();
        AccountManager &accounts = AccountManager::shared();
        accounts.setSecretStore(SecretStore::memory());
        accounts.setShouldRememberAccount(true);
        accounts.setShouldAutoLogin(c.autoLogin);
        // The remembered digest is of the password used before this one.
        const QString oldDigest = String::md5(QStringLiteral("the password before"));
        // The old digest differs from that of the password typed below, so the request at the end
        // shows which of the two was used.
        accounts.setRememberedAccount(RememberedAccount{kEmail, oldDigest});
        auto *keyring = new HeldKeyring({{keyOf(kEmail), oldDigest}});
        accounts.setSecretStore(std::unique_ptr<SecretStore>(keyring));

        LoginViewController *login = startUp();
        ASSERT_NE(login, nullptr);
        QApplication::setActiveWindow(login->window());
        ASSERT_TRUE(login->emailTextField()->hasFocus());
        ASSERT_TRUE(login->passwordTextField()->text().isEmpty());

        QTest::mouseClick(login->passwordTextField(), Qt::LeftButton);
        ASSERT_TRUE(login->passwordTextField()->hasFocus());
        // In this row the focus is back on the e-mail field when the answer comes. Asking which
        // field has the focus at that moment is therefore not enough; the earlier visit has to be
        // remembered.
        if (c.focusLeftAgain) {
            QTest::keyClick(login->passwordTextField(), Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_TRUE(login->emailTextField()->hasFocus());
        }
        ASSERT_TRUE(keyring->hasPendingRead());
        keyring->answer();
        EXPECT_TRUE(login->hasKeyringAnswered());
        EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
        EXPECT_FALSE(login->isLogining());
        // Holding back the automatic sign-in this time must not alter the teacher's choice, so the
        // box stays as it was stored.
        EXPECT_EQ(login->autoLoginCheckBox()->isChecked(), c.autoLogin);

        // The password typed now is the one sent, and the only sign-in is the teacher's.
        login->passwordTextField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(login->passwordTextField(), QStringLiteral("pemvo-sample"));
        QTest::keyClick(login->passwordTextField(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); }, 10000));
        const auto requests = requestsTo("/PcTeacher/login");
        // Exactly one request: an automatic sign-in set off by the late answer would show up as a
        // second one.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().param("password"), kDigest);
    }
}
