#pragma once
// The crash-report client: on a fatal signal it writes a report (signal, backtrace) into the
// application's crash folder; the next start sends pending reports to the configured endpoint
// and deletes each only after a 2xx answer.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

class CrashReporter : public QObject
{
    Q_OBJECT
public:
    static CrashReporter &shared();

    // Identifier of this application at the crash-report service and where reports go.
    void configure(const QString &identifier, const QUrl &endpoint);
    void setAutomaticSubmission(bool enabled);
    void setCrashFolder(const QString &folder);

    QString identifier() const { return m_identifier; }
    QUrl endpoint() const { return m_endpoint; }
    QString crashFolder() const;

    // Installs the fatal-signal handlers and, with automatic submission on, sends what an
    // earlier run left behind.
    void start();

    QStringList pendingReports() const;
    // Sends every pending report; `done` (if set) runs when all answers are in.
    void sendPendingReports(std::function<void(int sent, int failed)> done = {});

private:
    explicit CrashReporter(QObject *parent = nullptr);
    void installHandlers();

    QString m_identifier;
    QUrl m_endpoint;
    QString m_folder;
    bool m_automatic = false;
    bool m_sending = false;
    QNetworkAccessManager *m_network = nullptr;
};
