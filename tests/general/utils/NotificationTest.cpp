/*
 * Pins the notification texts, the emoji classification of code points, and how NotificationCenter
 * delivers to its observers. The delivery tests build a centre of their own, so the shared
 * instance does not affect their counts. Observers are lambdas that write to locals captured by
 * reference, and a post has run them by the time it returns, so the results are read on the next
 * line. The tests go on to removal, receiver lifetime, list changes made during a post, and
 * posting from several threads.
 */
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/UnicodeScalar.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <vector>

TEST(NotificationName, ExactTexts)
{
    EXPECT_EQ(QString(NotificationName::SelectedScheduleTimeChanged), "SelectedScheduleTimeChangedNotification");
    EXPECT_EQ(QString(NotificationName::SelectedScheduleDayChanged), "SelectedScheduleDayChangedNotification");
    EXPECT_EQ(QString(NotificationName::ReachabilityChanged), "ReachabilityChangedNotification");
    EXPECT_EQ(QString(NotificationName::ShowSettingViewControllerWithAboutTag),
              "ShowSettingViewControllerWithAboutTagNotification");
    EXPECT_EQ(QString(NotificationName::DeviceConfigurationFinished), "DeviceConfigurationFinishedNotification");
    EXPECT_EQ(QString(NotificationName::SettingViewControllerDidClose), "SettingViewControllerDidCloseNotification");
    // Unlike the texts above, this one has no "Notification" at its end.
    EXPECT_EQ(QString(NotificationName::LearningClassClosed), "LearningClassClosed");
}

TEST(UnicodeScalar, EmojiRangesAndJoiner)
{
    // The two lists bracket the ranges: 0x2100 and 0x27BF are inside while 0x20FF and 0x27C0 are
    // outside, and 0x1F77F is inside while 0x1F780 is not.
    const char32_t emoji[] = {0xA9,   0xAE,    0x3030,  0x2100,  0x27BF,  0xFE00,
                              0xFE0F, 0x1D000, 0x1F600, 0x1F77F, 0x1F900, 0x1F9FF};
    // The joiner 0x200D is not an emoji by itself; it has its own predicate, checked below.
    const char32_t notEmoji[] = {0xA8,    0x3031,  0x20FF, 0x27C0, 0xFE10, 0x1F780,
                                 0x1F8FF, 0x1FA00, 0x200D, 0x200C, 'a',    0x4E2D};
    for (char32_t v : emoji)
        EXPECT_TRUE(UnicodeScalar::isEmoji(v)) << std::hex << uint32_t(v);
    for (char32_t v : notEmoji)
        EXPECT_FALSE(UnicodeScalar::isEmoji(v)) << std::hex << uint32_t(v);
    EXPECT_TRUE(UnicodeScalar::isZeroWidthJoiner(0x200D));
    EXPECT_FALSE(UnicodeScalar::isZeroWidthJoiner(0x200C));
}

namespace {
const QString kName = QStringLiteral("TestNotification");
}

TEST(NotificationCenter, DeliversByNameWithObjectAndInfoOnThePostingThread)
{
    NotificationCenter center;
    // Copies are kept, because the test reads them after the post has returned.
    std::vector<Notification> got;
    QThread *thread = nullptr;
    center.addObserver(NotificationName::SelectedScheduleTimeChanged, [&](const Notification &n) {
        got.push_back(n);
        thread = QThread::currentThread();
    });
    center.addObserver(kName, [&](const Notification &) { FAIL() << "wrong name delivered"; });
    const QVariantMap object{{QString(kSelectedScheduleLessonID), QStringLiteral("4711")}};
    center.post(NotificationName::SelectedScheduleTimeChanged, object, {{"k", 1}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "SelectedScheduleTimeChangedNotification");
    EXPECT_EQ(got[0].object.toMap().value("kSelectedScheduleLessonID").toString(), "4711");
    EXPECT_EQ(got[0].userInfo.value("k").toInt(), 1);
    EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(&NotificationCenter::instance(), &NotificationCenter::instance());
}

TEST(NotificationCenter, AddAndRemoveByTokenReceiverAndName)
{
    NotificationCenter center;
    QObject receiver;
    int a = 0, b = 0, c = 0;
    // An observer added without a receiver is taken out by its token; those tied to a receiver can
    // be removed through that object.
    const auto tokenA = center.addObserver(kName, [&](const Notification &) { ++a; });
    center.addObserver(kName, &receiver, [&](const Notification &) { ++b; });
    center.addObserver("Other", &receiver, [&](const Notification &) { ++c; });
    center.post(kName);
    center.post("Other");
    EXPECT_EQ(std::tie(a, b, c), std::make_tuple(1, 1, 1));

    center.removeObserver(tokenA);
    // Naming the notification limits the removal: the receiver's "Other" observer stays, so the
    // next two posts raise only c, from 1 to 2.
    center.removeObserver(&receiver, kName);
    center.post(kName);
    center.post("Other");
    EXPECT_EQ(std::tie(a, b, c), std::make_tuple(1, 1, 2));

    center.removeObserver(&receiver);
    center.post("Other");
    EXPECT_EQ(c, 2);
    EXPECT_EQ(center.observerCount("Other"), 0);
}

TEST(NotificationCenter, DestroyedReceiverIsSkipped)
{
    NotificationCenter center;
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    center.addObserver(kName, receiver.get(), [&](const Notification &) { ++calls; });
    center.post(kName);
    // The lambda touches only locals of the test, so a call made after the receiver is gone would
    // show as a count of 2.
    receiver.reset();
    center.post(kName);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(kName), 0);
}

TEST(NotificationCenter, ObserversMayChangeTheListDuringAPost)
{
    NotificationCenter center;
    std::vector<QString> calls;
    // Declared ahead of the lambda, which captures them by reference and reads them during the
    // post, when both hold their real tokens.
    NotificationCenter::Token self = 0, second = 0;
    self = center.addObserver(kName, [&](const Notification &) {
        calls.push_back("self");
        center.removeObserver(self);   // removes itself
        center.removeObserver(second); // and the next one, which must not run now
        center.addObserver(kName, [&](const Notification &) { calls.push_back("added"); });
        // (the added one runs in the nested post below, not in this one)
    });
    second = center.addObserver(kName, [&](const Notification &) { calls.push_back("second"); });
    center.addObserver(kName, [&](const Notification &n) {
        calls.push_back("third");
        // The nested post carries a non-empty userInfo, which stops the recursion after one level.
        if (n.userInfo.isEmpty())
            center.post(kName, {}, {{"again", true}}); // a nested post
    });
    center.post(kName);
    // The outer post runs "self" and skips the removed second one; "third" then posts again, which
    // runs "third" and "added". The outer post ends without "added", which joined after it began.
    EXPECT_EQ(calls, (std::vector<QString>{"self", "third", "third", "added"}));
}

TEST(NotificationCenter, PostsFromSeveralThreads)
{
    NotificationCenter center;
    // Atomic, because the observer runs on whichever of the four threads is posting.
    std::atomic<int> calls{0};
    center.addObserver(kName, [&](const Notification &) { ++calls; });
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([&] {
            for (int j = 0; j < 250; ++j) {
                center.post(kName);
                // Changes the observer list while other threads post; the name "x" keeps these
                // observers out of the count.
                const auto t = center.addObserver("x", [](const Notification &) {});
                center.removeObserver(t);
            }
        }));
        threads.back()->start();
    }
    // Each thread must have ended before the count is read and before the centre it uses is
    // destroyed. The total is 4 times 250 posts.
    for (auto &t : threads)
        t->wait();
    EXPECT_EQ(calls.load(), 1000);
}
