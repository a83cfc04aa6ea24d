#include "platform/signalling/MqttConnection.h"

#include "general/utils/AppSettings.h"
#include "general/utils/logger/Log.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// libmosquitto takes a topic list as an array of C strings.
class TopicArray
{
public:
    explicit TopicArray(const QStringList &topics)
    {
        for (const QString &topic : topics)
            m_storage.push_back(topic.toUtf8());
        for (QByteArray &bytes : m_storage)
            m_pointers.push_back(bytes.data());
    }
    int count() const { return int(m_pointers.size()); }
    char **data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_pointers;
};

std::once_flag g_libInit;
std::mutex g_urlMutex;
QString g_defaultUrl;

void initLibrary()
{
    std::call_once(g_libInit, [] { mosquitto_lib_init(); });
}

// Which certificate check a refused handshake failed, in OpenSSL's words ("certificate has
// expired", "hostname mismatch" …): libmosquitto's own lines often say only "certificate verify
// failed". Empty when the certificate was not what failed.
QString verifyFailure(mosquitto *mosq)
{
    const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(mosq));
    if (!ssl)
        return {};
    const long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK)
        return {};
    return QStringLiteral("certificate check failed: %1").arg(QString::fromUtf8(X509_verify_cert_error_string(result)));
}

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttConnection::MqttConnection() = default;

MqttConnection::~MqttConnection()
{
    close();
}

QString MqttConnection::defaultBrokerUrl()
{
    {
        std::lock_guard<std::mutex> lock(g_urlMutex);
        if (!g_defaultUrl.isEmpty())
            return g_defaultUrl;
    }
    const QString configured = AppSettings::value("PEMVO_BROKER_URL", QStringLiteral("Broker/url")).value;
    return configured.isEmpty() ? QString::fromLatin1(kDefaultBrokerUrl) : configured;
}

void MqttConnection::setDefaultBrokerUrl(const QString &url)
{
    std::lock_guard<std::mutex> lock(g_urlMutex);
    g_defaultUrl = url.trimmed();
}

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool MqttConnection::parseBrokerUrl(const QString &url, QString *host, int *port, bool *tls, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString text = url.trimmed();
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("mqtt://"));
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool secure = scheme == QLatin1String("mqtts");
    if (!parsed.isValid() || (!secure && scheme != QLatin1String("mqtt") && scheme != QLatin1String("tcp")))
        return refuse(QStringLiteral("not an mqtts://, mqtt:// or tcp:// address"));
    if (parsed.host().isEmpty())
        return refuse(QStringLiteral("no host"));
    if (!parsed.userInfo().isEmpty())
        return refuse(QStringLiteral("user info is not accepted in the address"));
    if (!(parsed.path().isEmpty() || parsed.path() == QLatin1String("/")) || parsed.hasQuery() || parsed.hasFragment())
        return refuse(QStringLiteral("a path or query is not accepted in the address"));
    const int p = parsed.port(secure ? 8883 : 1883);
    if (p <= 0 || p > 65535)
        return refuse(QStringLiteral("bad port"));
    // The token and the lesson travel in clear over plain MQTT: only where nobody else listens.
    if (!secure && !isLoopbackHost(parsed.host()))
        return refuse(QStringLiteral("plain MQTT only to a loopback address; use mqtts://"));
    if (secure && !tls)
        return refuse(QStringLiteral("TLS is not available here"));
    if (host)
        *host = parsed.host();
    if (port)
        *port = p;
    if (tls)
        *tls = secure;
    return true;
}

struct MqttConnection::Core
{
    Core(MqttConnection *o, Attempt a) : owner(o), attempt(std::move(a)) {}
    // Used by the library's callbacks, which all run inside the loop, once the network thread has
    // the client: the owner then waits for that thread before it goes.
    MqttConnection *const owner;
    const Attempt attempt;

    // The host-name look-up, which starts the connect too, runs on a thread of its own, which
    // nothing can break off. Who holds the client, and who frees it; changed under gateMutex only:
    //   LookingUp -> LookedUp      the look-up's thread: the look-up returned (connectRc is set)
    //   LookingUp -> LeftToLookUp  the network thread at the limit (it reports kNoAnswer), or
    //                              stop() (nothing is reported): the look-up's thread frees it
    //   LookedUp  -> Running       the network thread takes it once handedOver (or at the limit):
    //                              stop() frees it after the join
    //   LookedUp  -> Stopped       stop() before the network thread took it: nothing is reported,
    //                              stop() frees it after the join
    enum class Client { LookingUp, LookedUp, Running, LeftToLookUp, Stopped };
    std::mutex gateMutex;
    std::condition_variable gateCv;
    Client client = Client::LookingUp;
    bool handedOver = false; // the look-up's thread is done with its step at LookedUp
    int connectRc = MOSQ_ERR_SUCCESS;
    int connectErrno = 0;

    static constexpr int kErrorLines = 4;
    mutable std::mutex logMutex; // its own: libmosquitto logs from inside calls made under m_mutex
    QStringList errorLines;
    QByteArray password; // kept out of errorLines
    // The TLS handshake failed on the broker's certificate or on the server's alert: a refusal,
    // as opposed to a connection that ended under it.
    bool tlsRefusal = false;

    void keepErrorLine(const QString &line) // logMutex held
    {
        // One refusal logs several lines (libmosquitto's own, OpenSSL's, the verify result): keep
        // the last few so none hides another.
        if (line.isEmpty() || errorLines.contains(line))
            return;
        errorLines.append(line);
        while (errorLines.size() > kErrorLines)
            errorLines.removeFirst();
    }
    void note(const QString &line)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        keepErrorLine(line);
    }
    QString text() const
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return errorLines.join(QStringLiteral("; "));
    }
    bool refused() const
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return tlsRefusal;
    }
};

bool MqttConnection::open(const Options &options, QString *error)
{
    initLibrary();
    // m_mutex is held only around this object's fields, never across a libmosquitto call: the
    // library calls back (the log, and with TLS the handshake's end) from inside some of them,
    // and its network thread takes m_mutex from inside its callbacks while holding its own locks.
    auto fail = [this, error](const QString &why) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_opening = false;
        }
        if (error)
            *error = why;
        return false;
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_mosq || m_opening || m_ending) {
            if (error)
                *error = QStringLiteral("already open");
            return false;
        }
        m_opening = true;
        m_tlsRefused = false;
    }
    Attempt attempt;
    attempt.host = options.host.toUtf8();
    attempt.port = options.port;
    attempt.keepAliveSeconds = std::clamp(options.keepAliveSeconds, kMinKeepAliveSeconds, kMaxKeepAliveSeconds);
    attempt.deadline = std::chrono::steady_clock::now() + options.connectTimeout;
    attempt.connectTimeout = options.connectTimeout;
    attempt.connectStepForTesting = options.connectStepForTesting;
    auto core = std::make_shared<Core>(this, std::move(attempt));
    core->password = options.password.toUtf8();

    const QByteArray clientId = options.clientId.toUtf8();
    const bool cleanStart = options.cleanStart || clientId.isEmpty();
    mosquitto *mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), cleanStart, core.get());
    if (!mosq)
        return fail(QStringLiteral("cannot create a client"));
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);

    int rc = MOSQ_ERR_SUCCESS;
    if (!options.username.isEmpty()) {
        const QByteArray user = options.username.toUtf8();
        const QByteArray password = options.password.toUtf8();
        rc = mosquitto_username_pw_set(mosq, user.constData(),
                                       options.password.isNull() ? nullptr : password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && options.will) {
        const QByteArray topic = options.will->topic.toUtf8();
        rc = mosquitto_will_set_v5(mosq, topic.constData(), int(options.will->payload.size()),
                                   options.will->payload.constData(), options.will->qos, options.will->retain, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(mosq);
        return fail(errorText(rc));
    }

    if (options.tls) {
        // The system's trusted certificates (plus an optional CA of a private broker), peer and
        // host-name verification on; libmosquitto allows TLS 1.2 and later only.
        const QString extraCa = options.caFile.isEmpty()
                                    ? AppSettings::value("PEMVO_BROKER_CA_FILE", QStringLiteral("Broker/caFile")).value
                                    : options.caFile;
        const QByteArray caFile = QFile::encodeName(extraCa);
        rc = mosquitto_tls_set(mosq, extraCa.isEmpty() ? nullptr : caFile.constData(), "/etc/ssl/certs", nullptr,
                               nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(mosq, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(mosq);
            return fail(QStringLiteral("TLS set-up failed: %1").arg(errorText(rc)));
        }
    }

    mosquitto_log_callback_set(mosq, &MqttConnection::handleLog);
    mosquitto_connect_v5_callback_set(mosq, &MqttConnection::handleConnect);
    mosquitto_disconnect_v5_callback_set(mosq, &MqttConnection::handleDisconnect);
    mosquitto_publish_v5_callback_set(mosq, &MqttConnection::handlePublish);
    mosquitto_subscribe_v5_callback_set(mosq, &MqttConnection::handleSubscribe);
    mosquitto_unsubscribe_v5_callback_set(mosq, &MqttConnection::handleUnsubscribe);
    mosquitto_message_v5_callback_set(mosq, &MqttConnection::handleMessage);
    // Packets, CONNECT included, are queued for the network thread rather than written by the
    // caller.
    mosquitto_threaded_set(mosq, true);

    // libmosquitto's connect that does not wait for the TCP handshake takes no CONNECT
    // properties; it sends those the last blocking connect stored. The blocking connect stores
    // them before it checks its arguments, so one with an impossible port stores them and stops.
    if (options.sessionExpirySeconds > 0) {
        mosquitto_property *connectProperties = nullptr;
        mosquitto_property_add_int32(&connectProperties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                     uint32_t(options.sessionExpirySeconds));
        mosquitto_connect_bind_v5(mosq, core->attempt.host.constData(), -1, core->attempt.keepAliveSeconds, nullptr,
                                  connectProperties);
        mosquitto_property_free_all(&connectProperties);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_core = core;
    m_mosq = mosq;
    m_unanswered.clear();
    m_accepted = false;
    m_running = true;
    m_disconnectReported = false;
    m_aborting = false;
    m_stopping = false;
    m_connectQueued = false;
    m_opening = false;
    try {
        m_thread = std::thread(&MqttConnection::connectAndRun, core, mosq);
        m_networkThread = m_thread.get_id();
    } catch (const std::system_error &e) {
        m_mosq = nullptr;
        m_running = false;
        m_core.reset();
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        mosquitto_destroy(mosq);
        return false;
    }
    return true;
}

void MqttConnection::connectAndRun(std::shared_ptr<Core> core, mosquitto *mosq)
{
    const Attempt &attempt = core->attempt;
    // The look-up cannot be broken off, so it runs on a thread of its own, with the start of the
    // connect that makes it: this thread stays free to see the limit and a stop meanwhile. The TCP
    // connect and a TLS handshake only start there, and go on in the loop, where they can be broken.
    auto lookUp = [core, mosq] {
        const Attempt &a = core->attempt;
        a.step(ConnectStep::LookUp);
        const int rc = mosquitto_connect_bind_async(mosq, a.host.constData(), a.port, a.keepAliveSeconds, nullptr);
        const int savedErrno = errno;
        {
            std::unique_lock<std::mutex> lock(core->gateMutex);
            if (core->client != Core::Client::LookingUp) {
                lock.unlock();
                mosquitto_destroy(mosq); // LeftToLookUp: nobody else holds it
                a.step(ConnectStep::LookedUp);
                return;
            }
            core->client = Core::Client::LookedUp;
            core->connectRc = rc;
            core->connectErrno = savedErrno;
        }
        // Handed over and not yet taken: this thread touches the client no more, and the network
        // thread takes it once told below (a stop meanwhile finds it LookedUp).
        a.step(ConnectStep::LookedUp);
        std::lock_guard<std::mutex> lock(core->gateMutex);
        core->handedOver = true;
        core->gateCv.notify_all();
    };
    try {
        std::thread(lookUp).detach();
    } catch (const std::system_error &) {
        lookUp(); // no thread to spare: the look-up is waited for here
    }

    int rc = MOSQ_ERR_SUCCESS;
    int savedErrno = 0;
    {
        std::unique_lock<std::mutex> lock(core->gateMutex);
        core->gateCv.wait_until(lock, attempt.deadline, [&] {
            return core->client != Core::Client::LookingUp
                   && (core->client != Core::Client::LookedUp || core->handedOver);
        });
        switch (core->client) {
        case Core::Client::LeftToLookUp: // stop() during the look-up
        case Core::Client::Stopped:
            return; // nothing was reported, and nobody is left to report to
        case Core::Client::LookingUp:
            core->client = Core::Client::LeftToLookUp;
            lock.unlock();
            core->note(QStringLiteral("no answer from the broker within %1 ms: the look-up of %2 had not ended")
                           .arg(attempt.connectTimeout.count())
                           .arg(QString::fromUtf8(attempt.host)));
            reportDisconnect(core->owner, kNoAnswer);
            return;
        case Core::Client::LookedUp:
        case Core::Client::Running:
            core->client = Core::Client::Running;
            break;
        }
        rc = core->connectRc;
        savedErrno = core->connectErrno;
    }
    MqttConnection *self = core->owner;
    if (rc != MOSQ_ERR_SUCCESS) {
        int reason = kConnectionLost;
        if (rc == MOSQ_ERR_TLS) {
            reason = tlsFailure(*core, mosq);
            const QString lines = core->text();
            if (reason == kTlsRefused)
                core->note(QStringLiteral("TLS handshake refused: %1").arg(lines.isEmpty() ? errorText(rc) : lines));
        } else {
            errno = savedErrno;
            core->note(QStringLiteral("cannot connect to %1:%2: %3")
                           .arg(QString::fromUtf8(attempt.host))
                           .arg(attempt.port)
                           .arg(errorText(rc)));
        }
        reportDisconnect(self, reason);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_connectQueued = true;
        // libmosquitto closes its socket on this thread when the network breaks, and the number
        // is free for any thread's next socket before the library forgets it: a stop shuts down
        // this duplicate instead, which always names this connection's own socket.
        const int fd = mosquitto_socket(mosq);
        self->m_ownSocket = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    }
    attempt.step(ConnectStep::Running);
    self->runLoop(mosq);
}

namespace {

// What the socket must become before a TLS handshake under way can go on; 0 when none is. While
// one is, libmosquitto's loop asks for a writable socket on every pass and so never sleeps.
short handshakeWaitsFor(mosquitto *mosq, int fd)
{
    const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(mosq));
    if (!ssl || fd < 0 || SSL_is_init_finished(ssl))
        return 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    const bool tcpConnecting =
        ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_SYN_SENT;
    return tcpConnecting || SSL_want_write(ssl) ? POLLOUT : POLLIN;
}

// Whether the TCP connection under a handshake is gone (refused, reset, closed by the server):
// libmosquitto would try the handshake again on every pass until the limit. Reads only the state:
// the socket's pending error stays for OpenSSL's next read, which would otherwise take a reset
// for an end of file.
bool tcpGone(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state != TCP_SYN_SENT
           && info.tcpi_state != TCP_ESTABLISHED;
}

// The pending error of the socket `fd`, which this takes (0 if none), while it is still the
// client's: libmosquitto closes its socket when a step of the loop fails, and the number may then
// already name another thread's socket, whose error this must not take.
int takeSocketError(mosquitto *mosq, int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    return mosquitto_socket(mosq) == fd && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : 0;
}

// How a connection that tcpGone() saw go ended, once the loop has read what came before the end:
// the first network error among the socket's pending one and the errno values seen, in order (a
// refused connect on loopback is seen by the hello's first write, at the connect's start).
QString howItEnded(mosquitto *mosq, int fd, std::initializer_list<int> seen)
{
    auto networkError = [](int e) {
        return e == ECONNRESET || e == ECONNREFUSED || e == EPIPE || e == ETIMEDOUT || e == EHOSTUNREACH
               || e == ENETUNREACH;
    };
    int error = takeSocketError(mosq, fd);
    for (auto it = seen.begin(); error == 0 && it != seen.end(); ++it)
        error = networkError(*it) ? *it : 0;
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("closed by the other end");
}

// An OpenSSL error line as libmosquitto logs it ("OpenSSL Error[0]: error:0A000410:SSL routines::…")
// that says the server sent a fatal alert, or that the certificate check failed.
bool refusalLine(const QByteArray &line)
{
    const int at = line.indexOf("error:");
    if (at < 0)
        return false;
    bool ok = false;
    const unsigned long code = line.mid(at + 6, 8).toULong(&ok, 16);
    if (!ok || ERR_GET_LIB(code) != ERR_LIB_SSL)
        return false;
    const int reason = ERR_GET_REASON(code);
    return reason >= SSL_AD_REASON_OFFSET || reason == SSL_R_CERTIFICATE_VERIFY_FAILED;
}

} // namespace

void MqttConnection::runLoop(mosquitto *mosq)
{
    const Attempt &attempt = m_core->attempt;
    // Until the broker has answered, the loop wakes often enough to see the time limit and a stop.
    constexpr int kConnectingPollMs = 100;
    int rc = MOSQ_ERR_SUCCESS;
    bool timedOut = false;
    bool endedUnderHandshake = false;
    for (;;) {
        bool accepted = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_disconnectReported || (m_stopping && !m_accepted))
                break;
            accepted = m_accepted;
        }
        if (!accepted && std::chrono::steady_clock::now() >= attempt.deadline) {
            m_core->note(QStringLiteral("no answer from the broker within %1 ms").arg(attempt.connectTimeout.count()));
            timedOut = true;
            break;
        }
        const int fd = mosquitto_socket(mosq);
        const short events = accepted ? 0 : handshakeWaitsFor(mosq, fd);
        if (events) {
            // Wait for the handshake's own need here, then let the loop take one step of it. A
            // stop's socket shutdown wakes this wait too.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(attempt.deadline - std::chrono::steady_clock::now());
            pollfd p{fd, events, 0};
            ::poll(&p, 1, int(std::clamp<qint64>(left.count(), 0, kConnectingPollMs)));
            const bool gone = tcpGone(fd);
            // The loop still reads what came before the end (a TLS alert is reported as such).
            errno = 0;
            rc = mosquitto_loop(mosq, 0, 1);
            const int loopErrno = errno;
            if (gone && (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_TLS) && !m_core->refused()) {
                m_core->note(QStringLiteral("the connection ended before the TLS handshake did: %1")
                                 .arg(howItEnded(mosq, fd, {m_core->connectErrno, loopErrno})));
                endedUnderHandshake = true;
                break; // reported as a lost connection below
            }
        } else {
            rc = mosquitto_loop(mosq, accepted ? attempt.keepAliveSeconds * 1000 : kConnectingPollMs, 1);
        }
        if (rc != MOSQ_ERR_SUCCESS)
            break;
    }
    // The connection ends with the last descriptor of its socket: at once, before the report.
    int ownSocket = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ownSocket = std::exchange(m_ownSocket, -1);
    }
    if (ownSocket >= 0)
        ::close(ownSocket);
    const int lostReason = rc == MOSQ_ERR_TLS && !endedUnderHandshake ? tlsFailure(*m_core, mosq) : kConnectionLost;
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closed = m_stopping && !m_aborting;
    }
    // libmosquitto leaves its loop without any callback when a TLS handshake still under way
    // fails, or on another fatal error: report the end here, once, like any other.
    reportDisconnect(this, closed ? 0 : timedOut ? kNoAnswer : lostReason);
}

void MqttConnection::handleLog(mosquitto *mosq, void *self, int level, const char *text)
{
    if (!text || !(level & MOSQ_LOG_ERR))
        return;
    auto *core = static_cast<Core *>(self);
    QByteArray line = QByteArray(text).trimmed();
    std::lock_guard<std::mutex> lock(core->logMutex);
    // No library text is expected to carry the password; should one ever, it is not kept.
    if (!core->password.isEmpty())
        line.replace(core->password, "…");
    core->keepErrorLine(QString::fromUtf8(line));
    // OpenSSL's line only says "certificate verify failed". The handshake's verify result names
    // the check, and can be read only now: libmosquitto may free the handshake right after.
    if (line.startsWith("OpenSSL Error")) {
        const QString failedCheck = verifyFailure(mosq);
        core->keepErrorLine(failedCheck);
        if (!failedCheck.isEmpty() || refusalLine(line))
            core->tlsRefusal = true;
    } else if (line.contains("host name verification failed")) {
        core->tlsRefusal = true;
    }
}

int MqttConnection::tlsFailure(Core &core, mosquitto *mosq)
{
    const QString failedCheck = verifyFailure(mosq);
    core.note(failedCheck);
    if (!failedCheck.isEmpty()) {
        std::lock_guard<std::mutex> lock(core.logMutex);
        core.tlsRefusal = true;
    }
    if (core.refused())
        return kTlsRefused;
    // An end of file or a reset before any certificate came: a broker that could not be reached.
    core.note(QStringLiteral("the connection ended before the TLS handshake did"));
    return kConnectionLost;
}

QString MqttConnection::lastError() const
{
    std::shared_ptr<Core> core;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        core = m_core;
    }
    return core ? core->text() : QString();
}

bool MqttConnection::tlsRefused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tlsRefused;
}

bool MqttConnection::refusedOnNetworkThread(const char *call) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_networkThread != std::this_thread::get_id())
            return false;
    }
    // An end called from a callback would wait for the thread it runs on: behind another stop
    // that joins this thread, or joining it itself.
    logWarning(QStringLiteral("MQTT: %1 refused on the connection's own network thread: it would wait for itself")
                   .arg(QLatin1String(call)));
    return true;
}

void MqttConnection::close()
{
    if (refusedOnNetworkThread("close()"))
        return;
    stop(true);
}

void MqttConnection::closeAfterAcks(std::chrono::milliseconds limit, bool endSession)
{
    // Before the wait: only this thread could read the answers.
    if (refusedOnNetworkThread("closeAfterAcks()"))
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_mosq)
            return;
        if (!m_answeredCv.wait_for(lock, limit, [this] { return m_unanswered.empty() || m_disconnectReported; }))
            logWarning(QStringLiteral("MQTT: closing with %1 packets unanswered").arg(m_unanswered.size()));
    }
    stop(true, endSession);
}

int MqttConnection::unanswered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_unanswered.size());
}

void MqttConnection::answered(int mid)
{
    if (m_unanswered.erase(mid) && m_unanswered.empty())
        m_answeredCv.notify_all();
}

void MqttConnection::abort()
{
    if (refusedOnNetworkThread("abort()"))
        return;
    stop(false);
}

void MqttConnection::stop(bool graceful, bool endSession)
{
    mosquitto *mosq = nullptr;
    std::shared_ptr<Core> core;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_ending) {
            // Another thread is ending the connection: only it joins the network thread and frees
            // the client. Returns once that is done, as if this call had done it.
            m_endedCv.wait(lock, [this] { return !m_ending; });
            return;
        }
        if (!m_mosq)
            return;
        m_ending = true;
        mosq = m_mosq;
        core = m_core;
    }
    // Whatever way this ends, the callers that wait for it are let go last.
    struct Ended
    {
        MqttConnection *c;
        ~Ended()
        {
            std::lock_guard<std::mutex> lock(c->m_mutex);
            c->m_ending = false;
            c->m_endedCv.notify_all();
        }
    } ended{this};
    Core::Client holder;
    {
        std::lock_guard<std::mutex> gate(core->gateMutex);
        holder = core->client;
        // Before the network thread took the client it ends at once and reports nothing.
        if (holder == Core::Client::LookingUp)
            core->client = Core::Client::LeftToLookUp; // nothing can break the look-up off
        else if (holder == Core::Client::LookedUp)
            core->client = Core::Client::Stopped;
        core->gateCv.notify_all();
    }
    if (holder != Core::Client::Running) {
        if (m_thread.joinable())
            m_thread.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mosq = nullptr;
            m_running = false;
            m_networkThread = {}; // a joined thread's id may be taken by a new thread
        }
        if (holder == Core::Client::LookedUp)
            mosquitto_destroy(mosq); // the look-up's thread is done with it, the network thread never had it
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborting = !graceful;
        m_stopping = true;
        if (!graceful || !m_accepted) {
            // Without DISCONNECT the broker treats this as a broken connection and sends the will.
            // A connect or a login still under way has nothing to say goodbye to: breaking the
            // socket wakes the loop at once, whatever the network does. Before the network thread
            // holds a duplicate, its loop sees the stop on its first pass.
            if (m_ownSocket >= 0)
                ::shutdown(m_ownSocket, SHUT_RDWR);
        } else if (endSession) {
            mosquitto_property *properties = nullptr;
            mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 0);
            if (mosquitto_disconnect_v5(mosq, 0, properties) != MOSQ_ERR_SUCCESS)
                mosquitto_disconnect(mosq);
            mosquitto_property_free_all(&properties);
        } else {
            mosquitto_disconnect(mosq);
        }
    }
    // The network thread ends once it has reported the disconnection; joining it must happen
    // without our lock.
    if (m_thread.joinable())
        m_thread.join();

    std::map<int, PublishDone> publishes;
    std::map<int, SubscribeDone> subscribes;
    std::map<int, UnsubscribeDone> unsubscribes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publishes.swap(m_publishes);
        subscribes.swap(m_subscribes);
        unsubscribes.swap(m_unsubscribes);
        m_mosq = nullptr;
        m_running = false;
        m_networkThread = {};
    }
    mosquitto_destroy(mosq);
    // The callbacks that never came go before the waiting callers are let go.
    publishes.clear();
    subscribes.clear();
    unsubscribes.clear();
}

bool MqttConnection::isAccepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

bool MqttConnection::isConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mosq && m_running && !m_disconnectReported && m_accepted;
}

bool MqttConnection::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mosq && m_running && !m_disconnectReported;
}

int MqttConnection::publish(const QString &topic, const QByteArray &payload, int qos, bool retain, PublishDone done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_mosq || !m_connectQueued || m_disconnectReported)
        return -1;
    const QByteArray t = topic.toUtf8();
    int mid = 0;
    const int rc = mosquitto_publish_v5(m_mosq, &mid, t.constData(), int(payload.size()), payload.constData(), qos,
                                        retain, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        logWarning(QStringLiteral("MQTT publish not queued: %1").arg(errorText(rc)));
        return -1;
    }
    if (qos > 0)
        m_unanswered.insert(mid);
    if (done)
        m_publishes[mid] = std::move(done);
    return mid;
}

int MqttConnection::subscribe(const QStringList &topics, int qos, int options, SubscribeDone done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_mosq || !m_connectQueued || m_disconnectReported || topics.isEmpty())
        return -1;
    TopicArray list(topics);
    int mid = 0;
    const int rc = mosquitto_subscribe_multiple(m_mosq, &mid, list.count(), list.data(), qos, options, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        logWarning(QStringLiteral("MQTT subscribe not queued: %1").arg(errorText(rc)));
        return -1;
    }
    m_unanswered.insert(mid);
    if (done)
        m_subscribes[mid] = std::move(done);
    return mid;
}

int MqttConnection::unsubscribe(const QStringList &topics, UnsubscribeDone done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_mosq || !m_connectQueued || m_disconnectReported || topics.isEmpty())
        return -1;
    TopicArray list(topics);
    int mid = 0;
    const int rc = mosquitto_unsubscribe_multiple(m_mosq, &mid, list.count(), list.data(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        logWarning(QStringLiteral("MQTT unsubscribe not queued: %1").arg(errorText(rc)));
        return -1;
    }
    m_unanswered.insert(mid);
    if (done)
        m_unsubscribes[mid] = std::move(done);
    return mid;
}

void MqttConnection::handleConnect(mosquitto *, void *self, int rc, int, const mqtt5__property *)
{
    auto *c = static_cast<Core *>(self)->owner;
    {
        std::lock_guard<std::mutex> lock(c->m_mutex);
        c->m_accepted = rc == 0;
    }
    if (c->onConnected)
        c->onConnected(rc);
}

void MqttConnection::handleDisconnect(mosquitto *, void *self, int rc, const mqtt5__property *)
{
    auto *core = static_cast<Core *>(self);
    int reason = kConnectionLost;
    if (rc >= 0x80 && rc <= 0xFF) {
        reason = rc; // the broker's DISCONNECT reason
    } else if (rc == MOSQ_ERR_SUCCESS) {
        reason = 0; // our own close()
    } else if (!core->owner->isAccepted() && core->refused()) {
        // A fatal alert before the broker took the login is a refusal wherever it came: under
        // TLS 1.3 a server that requires a client certificate sends it after the client's side of
        // the handshake is through, and the loop meets it as a broken connection.
        reason = kTlsRefused;
    }
    reportDisconnect(core->owner, reason);
}

void MqttConnection::reportDisconnect(MqttConnection *c, int reason)
{
    // Once reported, the network thread's loop ends at its next pass; libmosquitto's own loop
    // never reconnects.
    std::map<int, PublishDone> publishes;
    std::map<int, SubscribeDone> subscribes;
    std::map<int, UnsubscribeDone> unsubscribes;
    {
        std::lock_guard<std::mutex> lock(c->m_mutex);
        if (c->m_disconnectReported)
            return;
        c->m_disconnectReported = true;
        c->m_unanswered.clear();
        c->m_answeredCv.notify_all();
        // What the owner asked for decides, whatever the socket did meanwhile: a close reports 0,
        // an abort a broken connection.
        if (c->m_aborting)
            reason = kConnectionLost;
        else if (c->m_stopping)
            reason = 0;
        if (reason == kTlsRefused)
            c->m_tlsRefused = true;
        publishes.swap(c->m_publishes);
        subscribes.swap(c->m_subscribes);
        unsubscribes.swap(c->m_unsubscribes);
    }
    for (auto &[mid, done] : publishes)
        done(mid, kConnectionLost);
    for (auto &[mid, done] : subscribes)
        done(mid, QList<int>{kConnectionLost});
    for (auto &[mid, done] : unsubscribes)
        done(mid);
    if (c->onDisconnected)
        c->onDisconnected(reason);
}

void MqttConnection::handlePublish(mosquitto *, void *self, int mid, int rc, const mqtt5__property *)
{
    auto *c = static_cast<Core *>(self)->owner;
    PublishDone done;
    {
        std::lock_guard<std::mutex> lock(c->m_mutex);
        c->answered(mid);
        auto it = c->m_publishes.find(mid);
        if (it == c->m_publishes.end())
            return;
        done = std::move(it->second);
        c->m_publishes.erase(it);
    }
    done(mid, rc);
}

void MqttConnection::handleSubscribe(mosquitto *, void *self, int mid, int count, const int *granted,
                                     const mqtt5__property *)
{
    auto *c = static_cast<Core *>(self)->owner;
    SubscribeDone done;
    {
        std::lock_guard<std::mutex> lock(c->m_mutex);
        c->answered(mid);
        auto it = c->m_subscribes.find(mid);
        if (it == c->m_subscribes.end())
            return;
        done = std::move(it->second);
        c->m_subscribes.erase(it);
    }
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(granted[i]);
    done(mid, list);
}

void MqttConnection::handleUnsubscribe(mosquitto *, void *self, int mid, const mqtt5__property *)
{
    auto *c = static_cast<Core *>(self)->owner;
    UnsubscribeDone done;
    {
        std::lock_guard<std::mutex> lock(c->m_mutex);
        c->answered(mid);
        auto it = c->m_unsubscribes.find(mid);
        if (it == c->m_unsubscribes.end())
            return;
        done = std::move(it->second);
        c->m_unsubscribes.erase(it);
    }
    done(mid);
}

void MqttConnection::handleMessage(mosquitto *, void *self, const mosquitto_message *message, const mqtt5__property *)
{
    auto *c = static_cast<Core *>(self)->owner;
    if (!message || !message->topic || !c->onMessage)
        return;
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payload ? message->payloadlen : 0);
    c->onMessage(topic, payload, message->retain);
}
