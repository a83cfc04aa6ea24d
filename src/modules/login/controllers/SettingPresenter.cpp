/*
 * Puts the settings sheet on a window, and offers a newer version in an alert whose OK handler
 * opens the download address. Neither call waits for the user: each returns the widget it has
 * shown. The address has to pass isOpenableDownloadUrl before it is handed to the desktop.
 */
#include "modules/login/controllers/SettingPresenter.h"

#include "app/shell/AppDelegate.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "models/AppVersion.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace SettingPresenter {

QWidget *presentSettingViewController(QWidget *host, std::optional<int> row, bool fromButton)
{
    if (fromButton)
        logInfo(QStringLiteral("前往设置页面"));
    QWidget *sheet = Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("setting_controller"));
    if (!sheet) {
        logError(QStringLiteral("Load SettingViewController error!"));
        return nullptr;
    }
    QWidget *mainWindow = host ? host->window() : AppDelegate::shared().window();
    // The caller gets nullptr and could not free the sheet, so it is deleted here.
    if (!mainWindow) {
        delete sheet;
        return nullptr;
    }
    // Chosen before the first page is made, so an About request never starts the device test.
    if (row)
        sheet->setProperty("selectedRow", *row);
    // Just the window type bits are replaced, so hints such as a frameless border survive.
    // Reparenting hides a widget, hence the explicit show below.
    sheet->setParent(mainWindow, (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QRect frame = mainWindow->geometry();
    // A window at x = 100 and 1024 wide has its centre at 611, so a sheet 600 wide starts at 311.
    sheet->move(frame.center().x() - sheet->width() / 2, frame.top() + 24);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

bool isOpenableDownloadUrl(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

AlertView *showNewerVersionAlert(const AppVersion &version, const QString &okLogText)
{
    QString message = Localized(QStringLiteral("Setting.HasNewerVersion"));
    if (version.updateLog)
        message += QStringLiteral("\n\n") + *version.updateLog;
    const QString download = version.downLoadMainUrl.value_or(QString());
    // The handler runs after this function has returned, so it holds its own copies of the address
    // and the log text.
    auto *alert = new AlertView(message, Localized(QStringLiteral("Setting.Cancel")),
                                Localized(QStringLiteral("Setting.Ok")), [download, okLogText](QAbstractButton *) {
                                    logInfo(okLogText);
                                    // Only a web address reaches the desktop.
                                    if (isOpenableDownloadUrl(download))
                                        QDesktopServices::openUrl(QUrl(download));
                                });
    // The notes come from the service: shown as typed, never as markup.
    if (QLabel *label = alert->messageLable())
        label->setTextFormat(Qt::PlainText);
    alert->open();
    return alert;
}

} // namespace SettingPresenter
