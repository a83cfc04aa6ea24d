// The signed-out alert of a 401 answer, as the shell shows it: no loop of its own while it is up.

#include "ShellTestFixture.h"

#include "general/http/HttpDelegate.h"
#include "general/http/HttpService.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/views/NSHoverButton.h"
#include "modules/login/controllers/LoginWindow.h"

#include <QJsonObject>
#include <QThread>

namespace {

// Keeps the errors delivered and, for the latest, whether a teacher was still signed in at that
// moment. The flag starts out true, so it means something only once errors is no longer empty.
class FailureRecorder : public QObject, public HttpCompletionDelegate
{
public:
    void httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                    const HttpError &error) override
    {
        errors.append(error);
        signedInWhenDelivered = UserProfile::shared().id().has_value();
    }
    QList<HttpError> errors;
    bool signedInWhenDelivered = true;
};

// Finds the alert by its object name among the top-level widgets. A hidden one is passed over, so
// a dismissed alert that still awaits deletion counts as gone.
QDialog *signedOutAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("SignedOutAlert") && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

} // namespace

struct SignedOutCase
{
    const char *label;
    const char *button; // object name of the button pressed
    bool signsOut;
};

// Each case has a request answered with 401, checks the state while the alert is up, then presses
// one button and checks what followed.
TEST_F(ShellTest, TheSignedOutAlertNestsNoLoopAndTheFailureFollowsItsDismissal)
{
    const SignedOutCase cases[] = {
        {"close box keeps the teacher", "closeButton", false},
        {"OK signs out", "okButton", true},
    };
    // The 401 is the errorCode inside an answer whose HTTP status is 200.
    service->setOverride("/Public/kv", 200, R"({"errorCode":401,"errorMsg":"token expired"})");
    // The level before any alert; it must be the same while one is up.
    const int ownLevel = QThread::currentThread()->loopLevel();
    for (const SignedOutCase &c : cases) {
        SCOPED_TRACE(c.label);
        UserProfile::shared().user = Teacher(QJsonValue(QJsonObject{{"id", "80231"}}));

        // The hook reports whether it returned while its alert was still up.
        const auto show = HttpSession::shared().showSignedOutAlert;
        std::optional<bool> returnedWhileOpen;
        HttpSession::shared().showSignedOutAlert = [&](const QString &message, const QString &ok,
                                                       std::function<void(bool)> dismissed) {
            show(message, ok, std::move(dismissed));
            returnedWhileOpen = signedOutAlert() != nullptr;
        };
        // A nested loop would never give the test its turn back: the guard ends it and says so.
        std::optional<int> levelInsideAlert;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            // Stays empty unless the guard fires, so a value here means that the test did not get
            // its turn back in time.
            levelInsideAlert = QThread::currentThread()->loopLevel();
            if (QDialog *alert = signedOutAlert())
                alert->reject();
        });
        // Five seconds is well below the twenty of the wait that follows, so the guard acts first.
        guard.start(5000);

        // Declared before the service that reports to it, so it is destroyed after it.
        FailureRecorder recorder;
        KeyFeatureHttpService events;
        events.setDelegate(&recorder);
        events.makePointWhenLogin();
        ASSERT_TRUE(testsupport::waitUntil([] { return signedOutAlert() != nullptr; }, 20000));
        EXPECT_FALSE(levelInsideAlert.has_value());
        EXPECT_EQ(QThread::currentThread()->loopLevel(), ownLevel);
        EXPECT_EQ(returnedWhileOpen, std::optional<bool>(true));
        EXPECT_TRUE(HttpService::isSignedOutAlertShowing());
        EXPECT_TRUE(recorder.errors.isEmpty()); // not before dismissal
        EXPECT_EQ(QApplication::activeModalWidget(), signedOutAlert());
        EXPECT_EQ(signedOutAlert()->windowModality(), Qt::ApplicationModal);

        auto *button = signedOutAlert()->findChild<NSHoverButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        // Everything happens within the click: the alert closes, OK signs out, and the failure
        // reaches the recorder. The checks below therefore need no wait.
        button->click();
        guard.stop();
        ASSERT_EQ(recorder.errors.size(), 1);
        EXPECT_EQ(recorder.errors.first().code(), 401);
        // With OK, the teacher is already signed out when the failure arrives; with the close box,
        // still signed in.
        EXPECT_EQ(recorder.signedInWhenDelivered, !c.signsOut);
        EXPECT_EQ(UserProfile::shared().id().has_value(), !c.signsOut);
        // The test never shows a login window itself, so one appears only through the sign-out.
        // The case that signs out comes last, so its window cannot disturb the other.
        EXPECT_EQ(qobject_cast<LoginWindow *>(AppDelegate::shared().window()) != nullptr, c.signsOut);
        EXPECT_FALSE(HttpService::isSignedOutAlertShowing());
        EXPECT_EQ(signedOutAlert(), nullptr);
        HttpSession::shared().showSignedOutAlert = show;
    }
}
