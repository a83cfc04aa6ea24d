/*
 * Makes a test CA and a server certificate by running the openssl tool in a temporary folder that
 * belongs to the object. make() writes the alternative name to a file, then runs three commands,
 * the last of which signs with what the first two left there. The files go with the object, so it
 * must outlive whatever reads them.
 */
#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace testsupport {

namespace {

bool openssl(const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // A failed start, 30 seconds without an end, a crash and a non-zero exit code all count as
    // failure.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return false;
}

} // namespace

bool TestCertificates::available(QString *why)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return true;
    if (why)
        *why = QStringLiteral("openssl is not installed");
    return false;
}

bool TestCertificates::make(const QString &subjectAltName, int days, QString *error)
{
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write(("subjectAltName=" + subjectAltName + u'\n').toUtf8()) < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    // Closing flushes the buffered text, which the last command reads from disk.
    extensions.close();
    const QString folder = m_dir.path();
    // Each step runs only if the one before succeeded. The keys get no passphrase (-nodes), so
    // nothing stops to ask for one. `days` reaches only the server certificate: with -1 it has
    // expired while the CA is still valid.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days",
                    "2", "-subj", "/CN=pemvo test CA"},
                   folder, error)
           && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                       "/CN=pemvo test broker"},
                      folder, error)
           && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                       "-out", "server.crt", "-days", QString::number(days), "-extfile", "server.ext"},
                      folder, error);
}

} // namespace testsupport
