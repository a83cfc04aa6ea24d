#pragma once
// What the timetable and lesson pane tests share: the log lines written meanwhile, the alerts on
// screen, a window whose content holds the one pane under test as its root controller, the shell's
// and this area's windows registered, and a sample service on a free loopback port that the HTTP
// layer is pointed at. The whole main window is tested in MainWindowTest.

#include "general/http/Domain.h"
#include "general/http/HttpSession.h"
#include "general/utils/Preferences.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/LogDispatcher.h"
#include "general/views/NSHoverButton.h"
#include "general/views/ProgressHUD.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"
#include "modules/login/LoginModule.h"
#include "modules/master/MasterModule.h"
#include "support/SampleServiceEnvironment.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

namespace mastertest {

// The messages of the log lines written while it exists, each with its level letter:
// "I 刷新课表成功!", "E 无法解析课表数据".
class LogCapture
{
public:
    LogCapture() : m_sink(std::make_shared<Sink>()) { logdetail::Dispatcher::shared().attach({m_sink}); }
    ~LogCapture() { logdetail::Dispatcher::shared().detach({m_sink}); }

    QStringList lines()
    {
        logdetail::Dispatcher::shared().flush();
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        return m_sink->lines;
    }
    QStringList take()
    {
        QStringList out = lines();
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        m_sink->lines.clear();
        return out;
    }
    // The lines of one level ('I', 'E', 'D').
    QStringList level(char letter)
    {
        QStringList out;
        for (const QString &line : lines()) {
            if (line.startsWith(QLatin1Char(letter)))
                out.append(line.mid(2));
        }
        return out;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        std::mutex linesMutex;
        QStringList lines;
        void sink_it_(const spdlog::details::log_msg &msg) override
        {
            const char level = msg.level == spdlog::level::err    ? 'E'
                               : msg.level == spdlog::level::warn ? 'W'
                               : msg.level == spdlog::level::info ? 'I'
                                                                  : 'D';
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.append(QString(QLatin1Char(level)) + QLatin1Char(' ')
                         + QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size())));
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> m_sink;
};

// Stands in for the desktop's URL opener (QDesktopServices::setUrlHandler) and records the URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    ~UrlCatcher() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Takes over opening these schemes until the catcher goes.
    void catchSchemes(const QStringList &schemes)
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
        m_schemes += schemes;
    }
    QList<QUrl> urls;

private:
    QStringList m_schemes;

public:
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// The visible alert windows (AlertView), newest last.
inline QList<QDialog *> openAlerts()
{
    QList<QDialog *> alerts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->findChild<QLabel *>(QStringLiteral("messageLable")))
            alerts.append(dialog);
    }
    return alerts;
}

inline QString alertMessage(QDialog *alert)
{
    return alert->findChild<QLabel *>(QStringLiteral("messageLable"))->text();
}

// The text of the last text overlay over `root`, shown now or already taken away by its own timer
// (which a loaded machine may reach before the test looks); "" when the last overlay was none.
inline QString lastTextOverlay(QWidget *root)
{
    auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(root, ViewController::progressHUDKey));
    return hud && hud->mode() == ProgressHUD::Mode::Text ? hud->labelText() : QString();
}

// Presses "okButton", "cancelButton" or "closeButton" of the alert.
inline void press(QDialog *alert, const char *button)
{
    alert->findChild<NSHoverButton *>(QString::fromLatin1(button))->click();
}

inline QByteArray envelope(const QJsonValue &data, int code = 200, const QJsonValue &message = QString())
{
    QJsonObject object{{"errorCode", code}, {"data", data}};
    if (!message.isUndefined())
        object.insert("errorMsg", message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A window for one pane: its content is the pane's root controller, as the split view is in the app.
class MasterFixture : public ::testing::Test, protected testsupport::SampleServiceEnvironment
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removeAllForTesting();
        ASSERT_TRUE(startSampleService());
        LoginModule::registerStoryboards();
        MasterModule::registerStoryboards();
        ASSERT_TRUE(resources.isValid());
        Preferences::setResourcePath(resources.path());
        window = new QMainWindow;
        root = new QWidget;
        new QHBoxLayout(root);
        root->layout()->setContentsMargins(0, 0, 0, 0);
        window->setCentralWidget(root);
        window->resize(1024, 650);
    }

    void TearDown() override
    {
        for (QDialog *alert : openAlerts())
            alert->reject();
        delete window.data();
        Preferences::setResourcePath(std::nullopt);
        HttpSession::shared().now = nullptr;
        stopSampleService();
    }

    QTemporaryDir resources;
    QPointer<QMainWindow> window;
    QWidget *root = nullptr;
};

} // namespace mastertest
