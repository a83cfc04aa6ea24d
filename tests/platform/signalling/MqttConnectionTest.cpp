// MqttConnection against a real broker with the project's ACL: what the signalling kit and the
// media engine build on (acknowledged publishes, refused logins, the session take-over reason,
// the will of a broken connection).
#include "platform/signalling/MqttConnection.h"

#include "support/LogCapture.h"
#include "support/MainThreadGaps.h"
#include "support/MosquittoBroker.h"
#include "support/SwallowingAddress.h"
#include "support/TcpProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reads of a socket's pending error that found no socket under the number asked for. The
// connection must read only a socket that is still its own: once libmosquitto has closed it, the
// number may already be another thread's socket, whose error the read would take.
std::atomic<int> g_errorReadsOfNoSocket{0};

} // namespace

// Stands between this program and the C library's getsockopt, to count those reads.
extern "C" int getsockopt(int fd, int level, int name, void *__restrict value, socklen_t *__restrict length) noexcept
{
    using Real = int (*)(int, int, int, void *, socklen_t *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getsockopt"));
    const int rc = real(fd, level, name, value, length);
    if (rc != 0 && errno == EBADF && level == SOL_SOCKET && name == SO_ERROR)
        ++g_errorReadsOfNoSocket;
    return rc;
}

namespace {

// Clients freed on this thread: which thread frees a client says which hand it was in when the
// connection ended.
thread_local int t_clientsFreedHere = 0;

} // namespace

// Stands between this program and libmosquitto's mosquitto_destroy, to see where clients are freed.
extern "C" void mosquitto_destroy(struct mosquitto *mosq)
{
    using Real = void (*)(struct mosquitto *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mosquitto_destroy"));
    ++t_clientsFreedHere;
    real(mosq);
}

namespace {

// The next close() of a socket on the thread it names (a connection's network thread, where
// libmosquitto closes its socket when the network breaks). The socket goes, and its number is
// taken at once by a socket pair of the test's own, as any other thread's next socket could take
// it; the close returns only once some thread has called shutdown(), or after a limit. Meanwhile
// libmosquitto still holds the old number.
struct HeldClose
{
    std::atomic<pid_t> thread{0}; // armed while not 0
    std::atomic<bool> holding{false};
    std::mutex mutex;
    std::condition_variable cv;
    int number = -1;       // the freed number, now one end of the stranger's pair
    int strangerPeer = -1; // the pair's other end
    bool shutdownCalled = false;
};
HeldClose g_heldClose;

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

extern "C" int close(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "close"));
    HeldClose &held = g_heldClose;
    pid_t armedFor = held.thread.load();
    struct stat info
    {};
    if (armedFor == 0 || armedFor != currentThreadId() || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)
        || !held.thread.compare_exchange_strong(armedFor, 0))
        return real(fd);
    const int rc = real(fd);
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0 && pair[0] != fd) {
        ::dup3(pair[0], fd, O_CLOEXEC);
        real(pair[0]);
    }
    std::unique_lock<std::mutex> lock(held.mutex);
    held.number = fd;
    held.strangerPeer = pair[1];
    held.holding = true;
    held.cv.notify_all();
    held.cv.wait_for(lock, std::chrono::milliseconds(testsupport::scaledMs(3000)),
                     [&held] { return held.shutdownCalled; });
    held.holding = false;
    return rc;
}

extern "C" int shutdown(int fd, int how) noexcept
{
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "shutdown"));
    const int rc = real(fd, how);
    if (g_heldClose.holding) {
        std::lock_guard<std::mutex> lock(g_heldClose.mutex);
        g_heldClose.shutdownCalled = true;
        g_heldClose.cv.notify_all();
    }
    return rc;
}

namespace {

using testsupport::MosquittoBroker;
using testsupport::waitUntil;

constexpr int kWait = 15000;

// Everything a connection reports, recorded from its network thread. Declare it before the
// connection: a connection still open when destroyed reports its end into it.
struct Recorder
{
    mutable std::mutex mutex;
    QList<int> connacks;
    QList<int> disconnects;
    QStringList messages; // "topic payload"

    void attach(MqttConnection &c)
    {
        c.onConnected = [this](int rc) {
            std::lock_guard l(mutex);
            connacks.append(rc);
        };
        c.onDisconnected = [this](int rc) {
            std::lock_guard l(mutex);
            disconnects.append(rc);
        };
        c.onMessage = [this](const QString &topic, const QByteArray &payload, bool) {
            std::lock_guard l(mutex);
            messages.append(topic + u' ' + QString::fromUtf8(payload));
        };
    }
    // Lists of their own, made under the lock: a copy that shared the recording's storage would be
    // read while the network thread grows that storage in place.
    QList<int> connacksNow() const
    {
        std::lock_guard l(mutex);
        return QList<int>(connacks.cbegin(), connacks.cend());
    }
    QList<int> disconnectsNow() const
    {
        std::lock_guard l(mutex);
        return QList<int>(disconnects.cbegin(), disconnects.cend());
    }
    QStringList messagesNow() const
    {
        std::lock_guard l(mutex);
        return QStringList(messages.cbegin(), messages.cend());
    }
};

class MqttConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { PEMVO_START_BROKER(broker); }

    MqttConnection::Options options(const QString &account, const QString &token) const
    {
        MqttConnection::Options o;
        o.host = broker.host();
        o.port = broker.port();
        o.clientId = account;
        o.username = account;
        o.password = token;
        return o;
    }

    // Opens `c` as `account` and waits for the broker's CONNACK.
    void openAs(MqttConnection &c, Recorder &r, const QString &account, const QString &token,
                std::optional<MqttConnection::Will> will = std::nullopt)
    {
        r.attach(c);
        auto o = options(account, token);
        o.will = will;
        QString error;
        ASSERT_TRUE(c.open(o, &error)) << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !r.connacksNow().isEmpty(); }, kWait));
    }

    void subscribe(MqttConnection &c, const QStringList &topics, QList<int> *granted = nullptr)
    {
        std::mutex m;
        std::optional<QList<int>> result;
        ASSERT_GT(c.subscribe(topics, 1, 0,
                              [&](int, const QList<int> &g) {
                                  std::lock_guard l(m);
                                  result = g;
                              }),
                  0);
        ASSERT_TRUE(waitUntil(
            [&] {
                std::lock_guard l(m);
                return result.has_value();
            },
            kWait));
        if (granted)
            *granted = *result;
    }

    MosquittoBroker broker;
};

TEST(MqttBrokerUrl, ParsesTheAcceptedForms)
{
    struct Case
    {
        const char *url;
        bool ok;
        const char *host;
        int port;
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1:1883", true, "127.0.0.1", 1883},
        {"tcp://localhost:2000", true, "localhost", 2000},
        {"127.0.0.1:1999", true, "127.0.0.1", 1999},
        {"mqtt://127.0.0.1", true, "127.0.0.1", 1883},
        {" mqtt://127.0.0.1:1884/ ", true, "127.0.0.1", 1884},
        {"http://127.0.0.1:1883", false, "", 0},
        {"mqtt://user:pw@127.0.0.1:1883", false, "", 0},
        {"mqtt://127.0.0.1:1883/topic", false, "", 0},
        {"mqtt://:1883", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        QString host;
        int port = 0;
        EXPECT_EQ(MqttConnection::parseBrokerUrl(QString::fromUtf8(c.url), &host, &port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
}

TEST(MqttBrokerUrl, PlainOnlyOnLoopbackTlsAnywhereAndNothingElse)
{
    struct Case
    {
        const char *url;
        bool ok;
        const char *host;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtts://broker.example.com", true, "broker.example.com", 8883, true},
        {"mqtts://broker.example.com:9883/", true, "broker.example.com", 9883, true},
        {"mqtts://127.0.0.1:8884", true, "127.0.0.1", 8884, true},
        {"mqtt://127.9.8.7:1883", true, "127.9.8.7", 1883, false},
        {"mqtt://[::1]:1883", true, "::1", 1883, false},
        {"tcp://LOCALHOST", true, "localhost", 1883, false},
        {"mqtt://broker.example.com:1883", false, "", 0, false},
        {"tcp://10.0.0.5:1883", false, "", 0, false},
        {"192.168.1.2:1883", false, "", 0, false},
        {"mqtt://127.0.0.1.example.com", false, "", 0, false},
        {"mqtts://user:token@broker.example.com", false, "", 0, false},
        {"mqtts://broker.example.com/path", false, "", 0, false},
        {"mqtts://broker.example.com?x=1", false, "", 0, false},
        {"ssl://broker.example.com", false, "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        QString host, error;
        int port = 0;
        bool tls = false;
        EXPECT_EQ(MqttConnection::parseBrokerUrl(QString::fromUtf8(c.url), &host, &port, &tls, &error), c.ok);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        EXPECT_FALSE(error.contains("token"));
        if (c.ok) {
            EXPECT_EQ(host, QString::fromUtf8(c.host));
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(tls, c.tls);
        }
    }
    // A caller that cannot do TLS is never handed a TLS address.
    EXPECT_FALSE(MqttConnection::parseBrokerUrl(QStringLiteral("mqtts://broker.example.com"), nullptr, nullptr));
}

TEST(MqttBrokerUrl, TheCompiledInBrokerIsTheServicesOwnOverTls)
{
    // The test main points every test at loopback; without that setting the service's own broker
    // is used, over TLS.
    const QByteArray configured = qgetenv("PEMVO_BROKER_URL");
    qunsetenv("PEMVO_BROKER_URL");
    const QString url = MqttConnection::defaultBrokerUrl();
    qputenv("PEMVO_BROKER_URL", configured);
    EXPECT_EQ(url, "mqtts://api.pemvo.com:8883");
    QString host;
    int port = 0;
    bool tls = false;
    EXPECT_TRUE(MqttConnection::parseBrokerUrl(url, &host, &port, &tls));
    EXPECT_EQ(host, "api.pemvo.com");
    EXPECT_TRUE(tls);
    EXPECT_EQ(MqttConnection::defaultBrokerUrl(), QString::fromUtf8(configured));
}

TEST_F(MqttConnectionTest, LoginNeedsTheAccountsToken)
{
    struct Case
    {
        QString user;
        QString password;
        bool accepted;
    };
    const Case cases[] = {
        {"10001", "sig-10001-sample", true},
        {"10001", "sig-20001-sample", false},
        {"10001", "", false},
        {"99999", "sig-10001-sample", false},
        {"", "", false}, // anonymous
    };
    for (const Case &c : cases) {
        Recorder r;
        MqttConnection connection;
        openAs(connection, r, c.user, c.password);
        if (c.accepted) {
            EXPECT_EQ(r.connacksNow().value(0), 0) << c.user.toStdString();
        } else {
            EXPECT_GE(r.connacksNow().value(0), 0x80) << c.user.toStdString();
            EXPECT_TRUE(waitUntil([&] { return !r.disconnectsNow().isEmpty(); }, kWait));
        }
        connection.close();
    }
}

TEST_F(MqttConnectionTest, PublishIsAcknowledgedOnlyUnderTheOwnAccount)
{
    Recorder rt, rs;
    MqttConnection teacher, student;
    openAs(teacher, rt, "10001", "sig-10001-sample");
    openAs(student, rs, "20001", "sig-20001-sample");
    subscribe(student, {"chan/c1/from/+"});

    std::mutex m;
    QMap<QString, int> reasons;
    auto send = [&](const QString &topic) {
        return teacher.publish(topic, topic.toUtf8(), 1, false, [&, topic](int, int rc) {
            std::lock_guard l(m);
            reasons[topic] = rc;
        });
    };
    EXPECT_GT(send("chan/c1/from/20001"), 0);
    EXPECT_GT(send("chan/c1/from/10001"), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard l(m);
            return reasons.size() == 2;
        },
        kWait));
    EXPECT_EQ(reasons.value("chan/c1/from/20001"), MqttConnection::kReasonNotAuthorized);
    EXPECT_LT(reasons.value("chan/c1/from/10001"), 0x80);
    ASSERT_TRUE(waitUntil([&] { return !rs.messagesNow().isEmpty(); }, kWait));
    // The forged message was published first; only the authentic one arrived.
    EXPECT_EQ(rs.messagesNow(), QStringList{"chan/c1/from/10001 chan/c1/from/10001"});
}

TEST_F(MqttConnectionTest, PeerMessagesAreReadOnlyByTheirAddressee)
{
    Recorder rt, rs;
    MqttConnection teacher, student;
    openAs(teacher, rt, "10001", "sig-10001-sample");
    openAs(student, rs, "20001", "sig-20001-sample");
    QList<int> granted;
    // Subscribing to another account's peer topic is accepted, but nothing is delivered.
    subscribe(student, {"peer/+/from/+"}, &granted);
    std::atomic<int> acked{0};
    teacher.publish("peer/20002/from/10001", "to 20002", 1, false, [&](int, int) { ++acked; });
    teacher.publish("peer/20001/from/10001", "to 20001", 1, false, [&](int, int) { ++acked; });
    ASSERT_TRUE(waitUntil([&] { return acked == 2 && !rs.messagesNow().isEmpty(); }, kWait));
    EXPECT_EQ(rs.messagesNow(), QStringList{"peer/20001/from/10001 to 20001"});
}

TEST_F(MqttConnectionTest, SecondConnectionWithTheSameClientIdClosesTheFirst)
{
    // The broker closes the old connection; this mosquitto does not tell it why (no reason 142
    // arrives), which is why the signalling kit announces its sessions itself.
    Recorder r1, r2;
    MqttConnection first, second;
    openAs(first, r1, "10001", "sig-10001-sample");
    openAs(second, r2, "10001", "sig-10001-sample");
    ASSERT_TRUE(waitUntil([&] { return !r1.disconnectsNow().isEmpty(); }, kWait));
    EXPECT_TRUE(second.isOpen());
    EXPECT_FALSE(first.isOpen());
    first.close();
}

TEST_F(MqttConnectionTest, AbortPublishesTheWillCloseDoesNot)
{
    Recorder rw;
    MqttConnection watcher;
    openAs(watcher, rw, "20001", "sig-20001-sample");
    subscribe(watcher, {"live/+"});

    const MqttConnection::Will will{"live/10001", "gone", 1, false};
    {
        Recorder r;
        MqttConnection clean;
        openAs(clean, r, "10001", "sig-10001-sample", will);
        clean.close();
        EXPECT_EQ(r.disconnectsNow(), QList<int>{0});
    }
    {
        Recorder r;
        MqttConnection dropped;
        openAs(dropped, r, "10001", "sig-10001-sample", will);
        dropped.abort();
        EXPECT_EQ(r.disconnectsNow(), QList<int>{MqttConnection::kConnectionLost});
    }
    ASSERT_TRUE(waitUntil([&] { return !rw.messagesNow().isEmpty(); }, kWait));
    EXPECT_EQ(rw.messagesNow(), QStringList{"live/10001 gone"});
}

// A keep-alive outside what the connect can carry is taken at its nearest bound: libmosquitto refuses
// a connect with one shorter than 5 s or longer than MQTT's 65,535 s, and the login would fail at
// every try. The broker's log shows what the connect carried.
TEST_F(MqttConnectionTest, AKeepAliveOutOfRangeIsTakenAtItsNearestBound)
{
    struct Case
    {
        int asked;
        int sent;
    };
    const Case cases[] = {{0, 5}, {4, 5}, {30, 30}, {65535, 65535}, {65536, 65535}, {1 << 30, 65535}, {-1, 5}};
    const QRegularExpression login(QStringLiteral("as 10001 \\(p5, c1, k(\\d+),"));
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "a keep-alive of " << k.asked << " s");
        Recorder r;
        MqttConnection c;
        r.attach(c);
        auto o = options("10001", "sig-10001-sample");
        o.keepAliveSeconds = k.asked;
        QString why;
        ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !r.connacksNow().isEmpty() || !r.disconnectsNow().isEmpty(); }, kWait));
        EXPECT_EQ(r.connacksNow(), QList<int>{0}) << c.lastError().toStdString();
        QString kept;
        for (auto it = login.globalMatch(broker.log()); it.hasNext();)
            kept = it.next().captured(1);
        EXPECT_EQ(kept.toInt(), k.sent) << broker.log().toStdString();
        c.close();
    }
}

TEST_F(MqttConnectionTest, PendingPublishesFailWhenTheConnectionEnds)
{
    Recorder r;
    MqttConnection c;
    openAs(c, r, "10001", "sig-10001-sample");
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !r.disconnectsNow().isEmpty(); }, kWait));
    EXPECT_EQ(r.disconnectsNow(), QList<int>{MqttConnection::kConnectionLost});
    EXPECT_EQ(c.publish("chan/c1/from/10001", "late", 1, false, [](int, int) {}), -1);
    EXPECT_FALSE(c.isOpen());
}

// The per-session byte bound of the project's broker settings; 0 when they set none.
qint64 queuedBytesBound()
{
    QFile file(testsupport::sourcePath(QStringLiteral("config/mosquitto/mosquitto.conf")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && words[0] == "max_queued_bytes")
            return words[1].toLongLong();
    }
    return 0;
}

// While a member's connection is away, the broker keeps what the class sends it for its return:
// two minutes of a busy class whole and in order, but big messages only up to the byte bound.
TEST_F(MqttConnectionTest, AnAbsentSessionKeepsABusyClassButBoundsItsQueueInBytes)
{
    struct Burst
    {
        int count;
        int bytes;
    };
    struct Case
    {
        const char *what;
        QList<Burst> bursts; // repeated in turn until `total` messages are sent
        int total;
        bool whole;
    };
    // Two minutes of the busy class the broker settings reckon with: each 2 s, four strokes of
    // 2 kB, a board text of 7 kB and a chat of 3 kB.
    const Case cases[] = {
        {"two minutes of a busy class", {{4, 2000}, {1, 7000}, {1, 3000}}, 360, true},
        {"messages of 1 MB", {{1, 1000000}}, 24, false},
    };
    const qint64 bound = queuedBytesBound();
    ASSERT_GT(bound, 0) << "the broker settings bound a queued session's bytes";

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> sent;
        for (int i = 0; sent.size() < c.total; ++i) {
            const Burst &burst = c.bursts[i % c.bursts.size()];
            for (int k = 0; k < burst.count && sent.size() < c.total; ++k) {
                QByteArray payload = QByteArray::number(sent.size()) + ' ';
                payload += QByteArray(burst.bytes - payload.size(), 'x');
                sent.append(payload);
            }
        }

        std::mutex m;
        QList<QByteArray> received; // the number at the start of each payload
        auto record = [&](const QString &, const QByteArray &payload, bool) {
            std::lock_guard l(m);
            received.append(payload.left(payload.indexOf(' ')));
        };
        // A list of its own, made under the lock: a copy that shared the recording's storage would
        // be read while the network thread grows that storage in place.
        auto receivedNow = [&] {
            std::lock_guard l(m);
            return QList<QByteArray>(received.cbegin(), received.cend());
        };
        auto teacherOptions = [&] {
            auto o = options("10001", "sig-10001-sample");
            o.cleanStart = false;
            o.sessionExpirySeconds = 120;
            o.will = MqttConnection::Will{"gone/10001", c.what, 1, false};
            return o;
        };
        Recorder rs;
        MqttConnection student;
        openAs(student, rs, "20001", "sig-20001-sample");
        subscribe(student, {"gone/+"});
        QString error;
        {
            Recorder r;
            MqttConnection away;
            r.attach(away);
            ASSERT_TRUE(away.open(teacherOptions(), &error)) << error.toStdString();
            ASSERT_TRUE(waitUntil([&] { return !r.connacksNow().isEmpty(); }, kWait));
            subscribe(away, {"peer/10001/from/+"});
            away.abort();
        }
        // The broker has seen the connection break: what follows waits in the session's queue.
        ASSERT_TRUE(
            waitUntil([&] { return rs.messagesNow().contains(QStringLiteral("gone/10001 ") + c.what); }, kWait));
        std::atomic<int> acked{0};
        for (const QByteArray &payload : sent)
            ASSERT_GT(student.publish("peer/10001/from/20001", payload, 1, false, [&](int, int) { ++acked; }), 0);
        ASSERT_TRUE(waitUntil([&] { return acked == sent.size(); }, kWait));

        Recorder rt;
        MqttConnection back;
        rt.attach(back);
        back.onMessage = record;
        ASSERT_TRUE(back.open(teacherOptions(), &error)) << error.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !rt.connacksNow().isEmpty(); }, kWait));
        // Sent after the return, it arrives after everything the queue kept.
        ASSERT_GT(student.publish("peer/10001/from/20001", "end ", 1, false), 0);
        ASSERT_TRUE(waitUntil([&] { return receivedNow().contains("end"); }, kWait));
        QList<QByteArray> kept = receivedNow();
        kept.removeAll("end");
        qint64 keptBytes = 0;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            ASSERT_EQ(kept[i], QByteArray::number(i)) << "the first ones, in order, once each";
            keptBytes += sent[i].size();
        }
        if (c.whole) {
            EXPECT_EQ(kept.size(), sent.size());
        } else {
            EXPECT_LT(kept.size(), sent.size());
            EXPECT_LE(keptBytes, bound + sent.last().size()) << "the bound and the message that crossed it";
        }
        back.closeAfterAcks(std::chrono::milliseconds(kWait), true);
        student.close();
    }
}

// A sample account's login at `address`, with the given connect limit.
MqttConnection::Options sampleAccountAt(const testsupport::SwallowingAddress &address, std::chrono::milliseconds limit)
{
    MqttConnection::Options o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = address.port();
    o.clientId = o.username = QStringLiteral("10001");
    o.password = QStringLiteral("sig-10001-sample");
    o.connectTimeout = limit;
    return o;
}

using Step = MqttConnection::ConnectStep;

// Holds the connect at one step until the test lets it go on; the network thread's step is only
// noted, since an end waits for that thread.
struct ConnectSteps
{
    Step holdAt = Step::LookUp;
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> held{false};
    std::atomic<bool> lookedUp{false};
    std::atomic<bool> running{false};
    void reached(Step step)
    {
        if (step == holdAt && step != Step::Running) {
            held = true;
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait_for(lock, std::chrono::seconds(20), [this] { return go; });
        }
        if (step == Step::LookedUp)
            lookedUp = true;
        if (step == Step::Running)
            running = true;
    }
    void letGo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        cv.notify_all();
    }
};

// A broker whose packets are swallowed: every step returns at once, the attempt ends at its own
// limit, and a close or the connection's end during the connect waits for nothing.
TEST(MqttConnectionUnanswered, NoCallWaitsForTheNetworkAndTheConnectEndsAtItsLimit)
{
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    MqttConnection::Options o = sampleAccountAt(nowhere, std::chrono::milliseconds(500));
    const int bound = testsupport::scaledMs(1000);
    testsupport::MainThreadGaps gaps;

    // Left to its limit: reported once, as a broker that did not answer, with the reason.
    {
        Recorder r;
        MqttConnection c;
        r.attach(c);
        // Held before its look-up, however quickly the network thread would run.
        auto steps = std::make_shared<ConnectSteps>();
        MqttConnection::Options held = o;
        held.connectStepForTesting = [steps](Step step) { steps->reached(step); };
        ASSERT_TRUE(c.open(held, &why)) << why.toStdString();
        ASSERT_TRUE(waitUntil([&] { return steps->held.load(); }, 10000));
        EXPECT_EQ(c.publish("t", "x", 1, false), -1) << "nothing is queued before the connect has started";
        steps->letGo();
        ASSERT_TRUE(waitUntil([&] { return !r.disconnectsNow().isEmpty(); }, 10000));
        EXPECT_EQ(r.disconnectsNow(), QList<int>{MqttConnection::kNoAnswer});
        EXPECT_TRUE(r.connacksNow().isEmpty());
        EXPECT_TRUE(c.lastError().contains("no answer from the broker")) << c.lastError().toStdString();
        EXPECT_FALSE(c.lastError().contains(o.password));
        EXPECT_FALSE(c.isOpen());
    }
    // Broken off by a close, an abort or the end of the connection while the connect is under way.
    const std::function<void(MqttConnection &)> endings[] = {
        [](MqttConnection &c) { c.close(); }, [](MqttConnection &c) { c.abort(); },
        [](MqttConnection &c) { c.closeAfterAcks(std::chrono::seconds(3), true); },
        [](MqttConnection &) {}, // the destructor
    };
    for (const auto &end : endings) {
        Recorder r;
        QElapsedTimer clock;
        {
            MqttConnection c;
            r.attach(c);
            o.connectTimeout = std::chrono::seconds(60);
            ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
            waitUntil([] { return false; }, 200); // the connect is under way
            clock.start();
            end(c);
        }
        EXPECT_LT(clock.elapsed(), bound);
        EXPECT_TRUE(r.connacksNow().isEmpty());
    }
    EXPECT_LT(gaps.longestMs(), bound) << gaps.longestWhere().toStdString();
}

// The connect limit counts from open(): a slow host-name look-up uses it up, and one that outlasts
// it ends the attempt at the limit all the same, not when the resolver gives up.
TEST(MqttConnectionUnanswered, TheConnectLimitCountsTheHostNameLookUp)
{
    struct Case
    {
        int lookUpMs;
        int limitMs;
    };
    // The last row's look-up ends before the limit: the connect that follows has what is left.
    const Case cases[] = {{1000, 800}, {2000, 500}, {1000, 1500}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "a look-up of " << k.lookUpMs << " ms, a limit of " << k.limitMs << " ms");
        testsupport::SwallowingAddress nowhere;
        QString why;
        ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
        MqttConnection::Options o = sampleAccountAt(nowhere, std::chrono::milliseconds(k.limitMs));
        auto lookedUp = std::make_shared<std::atomic<bool>>(false);
        o.connectStepForTesting = [lookedUp, ms = k.lookUpMs](MqttConnection::ConnectStep step) {
            if (step != MqttConnection::ConnectStep::LookUp)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            *lookedUp = true;
        };

        const auto start = std::chrono::steady_clock::now();
        std::atomic<qint64> endedAfterMs{-1};
        Recorder r;
        MqttConnection c;
        r.attach(c);
        c.onDisconnected = [&](int reason) {
            endedAfterMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard l(r.mutex);
            r.disconnects.append(reason);
        };
        ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !r.disconnectsNow().isEmpty(); }, 10000));
        EXPECT_EQ(r.disconnectsNow(), QList<int>{MqttConnection::kNoAnswer});
        EXPECT_GE(endedAfterMs.load(), k.limitMs);
        EXPECT_LT(endedAfterMs.load(), k.limitMs + testsupport::scaledMs(500));
        EXPECT_TRUE(c.lastError().contains("no answer from the broker")) << c.lastError().toStdString();
        EXPECT_EQ(c.lastError().contains("had not ended"), k.lookUpMs > k.limitMs) << c.lastError().toStdString();
        c.close();
        // The look-up's thread ends on its own: let it finish before the test does.
        EXPECT_TRUE(waitUntil([&] { return lookedUp->load(); }, 10000));
    }
}

// A close, an abort or the connection's end at each step of the connect: while the host-name look-up
// runs, as it returns (the connect's start has returned, the network thread has not taken the
// client yet), and once the network thread runs the connect. Each returns at once, without waiting
// for a look-up that has not returned. Before the hand-over nothing is reported, whichever thread
// then frees the client (the look-up's or the closing one); after it, what the end asked for: 0 for
// a close, a broken connection for an abort. The sanitizer runs show a client freed twice or left
// behind.
TEST(MqttConnectionUnanswered, AnEndAtEachStepOfTheConnectReturnsAtOnceAndReportsWhatItAskedFor)
{
    struct Ending
    {
        const char *name;
        std::function<void(MqttConnection &)> end;
        int reportOnceRunning;
    };
    const Ending endings[] = {
        {"close", [](MqttConnection &c) { c.close(); }, 0},
        {"abort", [](MqttConnection &c) { c.abort(); }, MqttConnection::kConnectionLost},
        {"closeAfterAcks", [](MqttConnection &c) { c.closeAfterAcks(std::chrono::seconds(3), true); }, 0},
        {"the destructor", [](MqttConnection &) {}, 0},
    };
    const std::pair<Step, const char *> moments[] = {
        {Step::LookUp, "during the look-up"},
        {Step::LookedUp, "as the look-up returns"},
        {Step::Running, "once the network thread runs the connect"},
    };
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    for (const Ending &ending : endings) {
        for (const auto &[moment, momentName] : moments) {
            SCOPED_TRACE(testing::Message() << ending.name << " " << momentName);
            MqttConnection::Options o = sampleAccountAt(nowhere, std::chrono::seconds(60));
            auto steps = std::make_shared<ConnectSteps>();
            steps->holdAt = moment;
            o.connectStepForTesting = [steps](Step step) { steps->reached(step); };
            Recorder r;
            QElapsedTimer clock;
            int freedBefore = 0;
            {
                MqttConnection c;
                r.attach(c);
                ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
                ASSERT_TRUE(waitUntil(
                    [&] { return moment == Step::Running ? steps->running.load() : steps->held.load(); }, 10000));
                clock.start();
                freedBefore = t_clientsFreedHere;
                ending.end(c);
            }
            const int freedHere = t_clientsFreedHere - freedBefore;
            EXPECT_LT(clock.elapsed(), testsupport::scaledMs(500)) << "waited for the look-up";
            // Still looking up, the client is left to the look-up's thread; handed over (taken or
            // not), the ending thread frees it.
            EXPECT_EQ(freedHere, moment == Step::LookUp ? 0 : 1) << "freed by the wrong thread";
            steps->letGo();
            ASSERT_TRUE(waitUntil([&] { return steps->lookedUp.load(); }, 10000)); // the look-up's thread is done
            EXPECT_TRUE(r.connacksNow().isEmpty());
            const QList<int> expected = moment == Step::Running ? QList<int>{ending.reportOnceRunning} : QList<int>{};
            EXPECT_EQ(r.disconnectsNow(), expected);
        }
    }
}

// The process's CPU time so far, in ms.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Waiting for a TLS broker costs next to no CPU, whether the TCP connect completes late or the
// server took the connection and never answers the hello: a loop that woke on every pass would
// burn a core for the whole connect limit, on every try.
TEST(MqttConnectionUnanswered, WaitingForATlsHandshakeCostsNextToNoCpu)
{
    struct Case
    {
        const char *name;
        int roomAfterMs; // when the address starts taking connections; -1: from the start
    };
    const Case cases[] = {
        {"the server takes the connection and never answers the hello", -1},
        {"the TCP connect completes late, then no answer", 300},
    };
    constexpr int kWaitMs = 2500;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::SwallowingAddress server;
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        if (k.roomAfterMs < 0)
            server.makeRoom();
        MqttConnection::Options o = sampleAccountAt(server, std::chrono::seconds(60));
        o.tls = true;

        Recorder r;
        MqttConnection c;
        r.attach(c);
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
        if (k.roomAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(k.roomAfterMs));
            server.makeRoom();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs - wall.elapsed()));
        const double cpu = cpuMs() - cpuBefore;
        const qint64 waited = wall.elapsed();

        EXPECT_LT(cpu, double(waited) / 10) << cpu << " ms of CPU in " << waited << " ms of waiting";
        EXPECT_TRUE(r.disconnectsNow().isEmpty()) << "the attempt was still waiting";
        EXPECT_TRUE(server.received(testsupport::scaledMs(1000)).startsWith('\x16')) << "the TLS hello was sent";
        QElapsedTimer closing;
        closing.start();
        c.close();
        EXPECT_LT(closing.elapsed(), testsupport::scaledMs(1000));
    }
}

// A TLS connect whose TCP connection is refused, reset, or closed by the server before any
// certificate came ends at once as a broker that could not be reached, so that it is tried again as
// such (a load balancer before a restarting broker, a broker at its connection limit). Only a TLS
// alert from the server is a refusal. None waits for the limit on a dead socket.
TEST(MqttConnectionUnanswered, ATlsConnectThatEndsBeforeAnyCertificateIsALostConnection)
{
    using Mode = testsupport::TcpProxy::Mode;
    struct Case
    {
        const char *name;
        std::optional<Mode> server; // none: nobody listens on the port
        int reason;
        const char *error;
    };
    const Case cases[] = {
        {"nobody listens on the port", std::nullopt, MqttConnection::kConnectionLost, "Connection refused"},
        {"the server reads the hello and closes", Mode::Close, MqttConnection::kConnectionLost,
         "the connection ended before the TLS handshake did"},
        {"the server resets the connection at once", Mode::Refuse, MqttConnection::kConnectionLost,
         "the connection ended before the TLS handshake did"},
        {"the server answers the hello with an alert", Mode::Alert, MqttConnection::kTlsRefused,
         "alert handshake failure"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TcpProxy server(0);
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        if (k.server)
            server.setMode(*k.server);
        MqttConnection::Options o;
        // Claimed for the case: no other test's broker starts on it meanwhile.
        const testsupport::LoopbackPort unused =
            k.server ? testsupport::LoopbackPort() : testsupport::LoopbackPort::draw();
        o.port = k.server ? server.port() : unused.port();
        o.clientId = o.username = QStringLiteral("10001");
        o.password = QStringLiteral("sig-10001-sample");
        o.connectTimeout = std::chrono::seconds(5);
        o.tls = true;
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt);
            const int errorReadsBefore = g_errorReadsOfNoSocket;
            Recorder r;
            MqttConnection c;
            r.attach(c);
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
            ASSERT_TRUE(waitUntil([&] { return !r.disconnectsNow().isEmpty(); }, 10000));
            EXPECT_LT(clock.elapsed(), testsupport::scaledMs(2000));
            EXPECT_EQ(r.disconnectsNow(), QList<int>{k.reason}) << c.lastError().toStdString();
            EXPECT_EQ(c.tlsRefused(), k.reason == MqttConnection::kTlsRefused);
            EXPECT_TRUE(c.lastError().contains(k.error)) << c.lastError().toStdString();
            EXPECT_EQ(g_errorReadsOfNoSocket - errorReadsBefore, 0) << "the pending error of a socket already closed";
        }
    }
}

// A stop while the network breaks: libmosquitto closes its socket on the network thread, and until
// it forgets the number, any thread's new socket can take it (another connection, an HTTP request,
// a media socket). A close before the broker's answer or an abort shuts the connection's socket
// down; that shutdown must reach only the connection's own socket, never the one that took the
// number.
TEST(MqttConnectionEnd, AStopDuringABreakShutsDownOnlyTheConnectionsOwnSocket)
{
    struct Case
    {
        const char *name;
        testsupport::TcpProxy::Mode mode; // what stands between the client and the broker
        bool waitForTheLogin;
        std::function<void(MqttConnection &)> end;
    };
    const Case cases[] = {
        {"a close before the broker answered", testsupport::TcpProxy::Mode::Silent, false,
         [](MqttConnection &c) { c.close(); }},
        {"an abort once the broker took the login", testsupport::TcpProxy::Mode::Relay, true,
         [](MqttConnection &c) { c.abort(); }},
    };
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TcpProxy relay(broker.port());
        QString why;
        ASSERT_TRUE(relay.start(&why)) << why.toStdString();
        relay.setMode(k.mode);
        MqttConnection::Options o;
        o.port = relay.port();
        o.clientId = o.username = QStringLiteral("10001");
        o.password = QStringLiteral("sig-10001-sample");
        o.connectTimeout = std::chrono::seconds(60);
        auto networkThread = std::make_shared<std::atomic<pid_t>>(0);
        o.connectStepForTesting = [networkThread](Step step) {
            if (step == Step::Running)
                *networkThread = currentThreadId();
        };
        Recorder r;
        MqttConnection c;
        r.attach(c);
        ASSERT_TRUE(c.open(o, &why)) << why.toStdString();
        ASSERT_TRUE(waitUntil([&] { return *networkThread != 0 && relay.accepted() == 1; }, kWait));
        if (k.waitForTheLogin) {
            ASSERT_TRUE(waitUntil([&] { return r.connacksNow() == QList<int>{0}; }, kWait));
        }

        {
            std::lock_guard<std::mutex> lock(g_heldClose.mutex);
            g_heldClose.number = g_heldClose.strangerPeer = -1;
            g_heldClose.shutdownCalled = false;
        }
        g_heldClose.thread = networkThread->load();
        relay.cut();
        ASSERT_TRUE(waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(g_heldClose.mutex);
                return g_heldClose.number >= 0;
            },
            kWait))
            << "the network thread closed no socket";
        k.end(c);
        g_heldClose.thread = 0;
        int number = -1;
        int peer = -1;
        {
            std::lock_guard<std::mutex> lock(g_heldClose.mutex);
            number = g_heldClose.number;
            peer = g_heldClose.strangerPeer;
        }
        ASSERT_GE(peer, 0) << "no socket took the freed number";
        // The socket that took the number still carries what is sent through it.
        char byte = 0;
        EXPECT_EQ(::send(peer, "x", 1, MSG_NOSIGNAL), 1) << "its other end was shut down";
        EXPECT_EQ(::recv(number, &byte, 1, MSG_DONTWAIT), 1) << "it was shut down";
        EXPECT_EQ(byte, 'x');
        ::close(number);
        ::close(peer);
        EXPECT_EQ(r.disconnectsNow().size(), 1);
    }
}

// close(), abort() and closeAfterAcks() from several threads at once, in each state a connection
// can be stopped in: the first ends it, the others wait until it has ended and return. None
// returns while the connection is still open or its network thread may still call back, the
// client is freed once (by a caller, or by the look-up's thread while it still holds it), and the
// end is reported once. The stops run on threads of their own and are waited for with a limit, so
// that stops which hang fail the test instead of stalling the suite.
TEST_F(MqttConnectionTest, StopsFromSeveralThreadsAtOnceEndTheConnectionOnce)
{
    enum class State { LookingUp, LookedUp, LoggingIn, Connected, Broken };
    const std::pair<State, const char *> states[] = {
        {State::LookingUp, "during the look-up"},
        {State::LookedUp, "as the look-up returns"},
        {State::LoggingIn, "while the broker has not answered the login"},
        {State::Connected, "connected"},
        {State::Broken, "after the connection broke"},
    };
    struct Ending
    {
        std::function<void(MqttConnection &)> end;
        int reason; // what it reports when it is the one that ends a running connection
    };
    const Ending closing{[](MqttConnection &c) { c.close(); }, 0};
    const Ending aborting{[](MqttConnection &c) { c.abort(); }, MqttConnection::kConnectionLost};
    const Ending afterAcks{[](MqttConnection &c) { c.closeAfterAcks(std::chrono::seconds(3), true); }, 0};
    const std::pair<const char *, std::vector<Ending>> callerSets[] = {
        {"two closes", {closing, closing}},
        {"a close and an abort", {closing, aborting}},
        {"eight of all kinds", {closing, aborting, afterAcks, closing, aborting, afterAcks, closing, aborting}},
    };

    // What the stopping threads share with the test; left to them if they hang.
    struct Outcome
    {
        int freed = 0; // clients freed on the caller's thread
        bool openAfter = true;
        qsizetype reportsAfter = -1;
        std::string threw;
    };
    struct Run
    {
        explicit Run(int targetPort) : relay(targetPort) {}
        testsupport::TcpProxy relay;
        Recorder r;
        MqttConnection c; // after the recorder and the relay: it goes first
        std::vector<Outcome> outcomes;
        std::atomic<int> finished{0};
    };

    for (const auto &[state, stateName] : states) {
        for (const auto &[callersName, endings] : callerSets) {
            SCOPED_TRACE(testing::Message() << callersName << " " << stateName);
            auto run = std::make_shared<Run>(broker.port());
            QString why;
            ASSERT_TRUE(run->relay.start(&why)) << why.toStdString();
            run->relay.setMode(state == State::LoggingIn ? testsupport::TcpProxy::Mode::Silent
                                                         : testsupport::TcpProxy::Mode::Relay);
            MqttConnection::Options o = options("10001", "sig-10001-sample");
            o.port = run->relay.port();
            o.connectTimeout = std::chrono::seconds(60);
            auto steps = std::make_shared<ConnectSteps>();
            steps->holdAt = state == State::LookingUp  ? Step::LookUp
                            : state == State::LookedUp ? Step::LookedUp
                                                       : Step::Running; // noted only
            o.connectStepForTesting = [steps](Step step) { steps->reached(step); };
            run->r.attach(run->c);
            ASSERT_TRUE(run->c.open(o, &why)) << why.toStdString();
            switch (state) {
            case State::LookingUp:
            case State::LookedUp:
                ASSERT_TRUE(waitUntil([&] { return steps->held.load(); }, kWait));
                break;
            case State::LoggingIn:
                ASSERT_TRUE(waitUntil([&] { return steps->running && run->relay.accepted() == 1; }, kWait));
                break;
            case State::Connected:
                ASSERT_TRUE(waitUntil([&] { return run->r.connacksNow() == QList<int>{0}; }, kWait));
                break;
            case State::Broken:
                ASSERT_TRUE(waitUntil([&] { return run->r.connacksNow() == QList<int>{0}; }, kWait));
                run->relay.cut();
                ASSERT_TRUE(waitUntil([&] { return !run->r.disconnectsNow().isEmpty(); }, kWait));
                break;
            }

            const int callers = int(endings.size());
            run->outcomes.resize(size_t(callers));
            auto start = std::make_shared<std::latch>(callers);
            std::vector<std::thread> threads;
            for (int i = 0; i < callers; ++i) {
                threads.emplace_back([run, start, i, end = endings[size_t(i)].end] {
                    Outcome &out = run->outcomes[size_t(i)];
                    start->arrive_and_wait();
                    const int freedBefore = t_clientsFreedHere;
                    try {
                        end(run->c);
                    } catch (const std::exception &e) {
                        out.threw = e.what();
                    }
                    out.freed = t_clientsFreedHere - freedBefore;
                    out.openAfter = run->c.isOpen();
                    out.reportsAfter = run->r.disconnectsNow().size();
                    ++run->finished;
                });
            }
            const bool allReturned = testsupport::waitWithoutEvents([&] { return run->finished == callers; }, 5000);
            steps->letGo();
            if (!allReturned) {
                // The stuck threads keep what they use, and the process ends them. No further case
                // runs: threads stuck joining a thread that is gone can upset the threads started later.
                for (std::thread &t : threads)
                    t.detach();
                FAIL() << callers - run->finished << " of " << callers
                       << " stops had not returned after 5 s: the stops hang";
            }
            for (std::thread &t : threads)
                t.join();
            ASSERT_TRUE(waitUntil([&] { return steps->lookedUp.load(); }, kWait)); // the look-up's thread is done

            int freed = 0;
            for (const Outcome &out : run->outcomes) {
                EXPECT_EQ(out.threw, "") << "a stop threw";
                EXPECT_FALSE(out.openAfter) << "a stop returned while the connection was still open";
                freed += out.freed;
            }
            const QList<int> reports = run->r.disconnectsNow();
            for (const Outcome &out : run->outcomes)
                EXPECT_EQ(out.reportsAfter, reports.size()) << "a stop returned before the end was reported";
            // Still looking up, the client is left to the look-up's thread.
            EXPECT_EQ(freed, state == State::LookingUp ? 0 : 1) << "clients freed by the callers";
            switch (state) {
            case State::LookingUp:
            case State::LookedUp:
                EXPECT_EQ(reports, QList<int>{}) << "nothing is reported before the network thread took the client";
                break;
            case State::LoggingIn:
            case State::Connected: {
                EXPECT_EQ(reports.size(), 1);
                QList<int> asked;
                for (const Ending &e : endings)
                    asked.append(e.reason);
                EXPECT_TRUE(asked.contains(reports.value(0, -1))) << "reported " << reports.value(0, -1);
                break;
            }
            case State::Broken:
                EXPECT_EQ(reports, QList<int>{MqttConnection::kConnectionLost});
                break;
            }
        }
    }
}

// close(), closeAfterAcks() and abort() called from a callback on the connection's own network
// thread would wait for the thread they run on. They return at once instead, log why, and leave
// the connection as it was, both while the owner's thread is stopping it (called from the end's
// report) and with no other stop under way (called from a message, after a QoS 1 publish the
// broker has not answered yet, which a closeAfterAcks() would otherwise wait for in vain). The
// owner's stop then ends the connection once. It runs on a thread of its own and is waited for
// with a limit, so that stops which hang fail the test instead of stalling the suite.
TEST_F(MqttConnectionTest, AStopFromTheNetworkThreadReturnsAtOnceAndLeavesTheEndToTheOwner)
{
    const std::chrono::milliseconds ackLimit{testsupport::scaledMs(4000)};
    const int atOnceMs = testsupport::scaledMs(1000);
    const std::pair<const char *, std::function<void(MqttConnection &)>> calls[] = {
        {"close()", [](MqttConnection &c) { c.close(); }},
        {"closeAfterAcks()", [ackLimit](MqttConnection &c) { c.closeAfterAcks(ackLimit, true); }},
        {"abort()", [](MqttConnection &c) { c.abort(); }},
    };
    enum class Owner { StopsLater, Closes, Aborts };
    struct Situation
    {
        Owner owner;
        const char *name;
        int reason; // what the owner's stop reports
    };
    const Situation situations[] = {
        {Owner::StopsLater, "with no other stop, the owner closing later", 0},
        {Owner::Closes, "while the owner closes", 0},
        {Owner::Aborts, "while the owner aborts", MqttConnection::kConnectionLost},
    };

    // What the network thread and the owner's thread record; left to them if they hang.
    struct Run
    {
        Recorder r;
        std::atomic<bool> claimed{false}; // the call is made once
        std::atomic<bool> called{false};  // the fields below it are written
        int unansweredBefore = -1;
        qint64 tookMs = -1;
        bool openAfterCall = false;
        std::string callThrew;
        std::atomic<bool> ownerReturned{false}; // the fields below it are written
        bool openAfterOwner = true;
        qsizetype reportsAfterOwner = -1;
        std::string ownerThrew;
        MqttConnection c; // last: it goes first, and its end reports into the fields above
    };

    for (const Situation &situation : situations) {
        for (const auto &[callName, call] : calls) {
            SCOPED_TRACE(testing::Message() << callName << " from the network thread " << situation.name);
            LogCapture log;
            auto run = std::make_shared<Run>();
            Run *const raw = run.get(); // the connection's callbacks live in the run
            auto callFromTheNetworkThread = [raw, end = call] {
                if (raw->claimed.exchange(true))
                    return;
                raw->unansweredBefore = raw->c.unanswered();
                QElapsedTimer took;
                took.start();
                try {
                    end(raw->c);
                } catch (const std::exception &e) {
                    raw->callThrew = e.what();
                }
                raw->tookMs = took.elapsed();
                raw->openAfterCall = raw->c.isOpen();
                raw->called = true;
            };
            openAs(run->c, run->r, "10001", "sig-10001-sample");
            ASSERT_EQ(run->r.connacksNow(), QList<int>{0});
            if (situation.owner == Owner::StopsLater) {
                subscribe(run->c, {"chan/c1/from/+"});
                const auto recordMessage = run->c.onMessage;
                run->c.onMessage = [raw, recordMessage, callFromTheNetworkThread](
                                       const QString &topic, const QByteArray &payload, bool retained) {
                    recordMessage(topic, payload, retained);
                    if (!raw->claimed)
                        raw->c.publish("chan/c1/from/10001", "left unanswered", 1, false);
                    callFromTheNetworkThread();
                };
                ASSERT_GT(run->c.publish("chan/c1/from/10001", "hello", 1, false), 0);
                ASSERT_TRUE(waitUntil([&] { return run->called.load(); }, kWait));
                // Still connected: the broker answers the publish made before the call.
                EXPECT_TRUE(waitUntil([&] { return run->c.unanswered() == 0; }, kWait));
                EXPECT_TRUE(run->c.isConnected()) << "the refused call ended the connection";
                EXPECT_EQ(run->r.disconnectsNow(), QList<int>{});
            } else {
                const auto recordEnd = run->c.onDisconnected;
                run->c.onDisconnected = [recordEnd, callFromTheNetworkThread](int reason) {
                    recordEnd(reason);
                    callFromTheNetworkThread();
                };
            }

            std::thread owner([run, aborts = situation.owner == Owner::Aborts] {
                try {
                    if (aborts)
                        run->c.abort();
                    else
                        run->c.close();
                } catch (const std::exception &e) {
                    run->ownerThrew = e.what();
                }
                run->openAfterOwner = run->c.isOpen();
                run->reportsAfterOwner = run->r.disconnectsNow().size();
                run->ownerReturned = true;
            });
            if (!testsupport::waitWithoutEvents([&] { return run->ownerReturned.load(); }, 5000)) {
                // The stuck threads keep what they use, and the process ends them. No further case
                // runs: threads stuck joining a thread that is gone can upset the threads started later.
                owner.detach();
                FAIL() << "the owner's stop had not returned after 5 s: it hangs (the call from the network "
                       << (run->called ? "thread had returned)" : "thread had not returned either)");
            }
            owner.join();

            ASSERT_TRUE(run->called) << "the callback made no call";
            EXPECT_EQ(run->callThrew, "") << "the call from the network thread threw";
            EXPECT_LT(run->tookMs, atOnceMs) << "the call from the network thread waited";
            if (situation.owner == Owner::StopsLater) {
                EXPECT_GE(run->unansweredBefore, 1) << "nothing was left for a closeAfterAcks() to wait for";
            }
            EXPECT_EQ(run->openAfterCall, situation.owner == Owner::StopsLater)
                << "the call from the network thread changed the connection";
            EXPECT_EQ(run->ownerThrew, "") << "the owner's stop threw";
            EXPECT_FALSE(run->openAfterOwner) << "the owner's stop returned while the connection was still open";
            const QList<int> reports = run->r.disconnectsNow();
            EXPECT_EQ(run->reportsAfterOwner, reports.size())
                << "the owner's stop returned before the end was reported";
            EXPECT_EQ(reports, QList<int>{situation.reason});
            const QString logged = log.text();
            EXPECT_TRUE(
                logged.contains(QStringLiteral("%1 refused on the connection's own network thread").arg(callName)))
                << logged.toStdString();
        }
    }
}

// The broker fixture itself: a setting made twice is written once, with its last value (mosquitto
// refuses a file that names this key twice), and the keys the fixture writes stay its own.
TEST(MosquittoBrokerFixture, SetOptionReplacesARepeatedKeyAndRefusesTheFixturesOwn)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.setOption("log_timestamp_format", "first-%s"));
    ASSERT_TRUE(broker.setOption("log_timestamp_format", "second-%s"));
    for (const char *key : {"listener", "certfile", "keyfile", "password_file", "acl_file", "log_dest", "user"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(broker.setOption(key, "/nonexistent"));
    }
    PEMVO_START_BROKER(broker);
    EXPECT_TRUE(broker.log().startsWith("second-")) << broker.log().toStdString();

    // Its own listener and password file: a sample account logs in.
    Recorder r;
    MqttConnection c;
    r.attach(c);
    MqttConnection::Options o;
    o.host = broker.host();
    o.port = broker.port();
    o.clientId = o.username = QStringLiteral("10001");
    o.password = QStringLiteral("sig-10001-sample");
    QString error;
    ASSERT_TRUE(c.open(o, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !r.connacksNow().isEmpty(); }, kWait));
    EXPECT_EQ(r.connacksNow().value(0), 0) << broker.log().toStdString();
    c.close();
}

} // namespace
