/*
 * Checks what the shared UserProfile answers without a teacher and after a teacher has been
 * stored. Teachers are built from JSON text and assigned to the public `user` member, and the
 * accessors are then compared with the stored values or their fallbacks. Because the profile is
 * shared by the whole process, each test holds a guard that empties it again on the way out.
 */
#include "modules/login/manager/UserProfile.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Works through its destructor, so the profile is emptied even if a test returns early.
struct ProfileReset
{
    ~ProfileReset() { UserProfile::shared().user.reset(); }
};

Teacher teacher(const char *json)
{
    return Teacher(QJsonValue(QJsonDocument::fromJson(json).object()));
}

} // namespace

TEST(UserProfile, WithoutATeacherEveryAccessorGivesItsFixedValue)
{
    ProfileReset reset;
    const UserProfile &p = UserProfile::shared();
    EXPECT_FALSE(p.id().has_value());
    EXPECT_EQ(p.nickname(), QString("Pemvo"));
    EXPECT_EQ(p.avatar(), QString());
    EXPECT_EQ(p.email(), QString());
    EXPECT_EQ(p.source(), Client::teacher4Mac);
    EXPECT_FALSE(p.agoraInfo().has_value());
    EXPECT_FALSE(p.sdkType().has_value());
    EXPECT_FALSE(p.sigKey().has_value());
    EXPECT_FALSE(p.expiredTime().has_value());
    EXPECT_EQ(p.time(), 0.0);
}

TEST(UserProfile, ReadsTheStoredTeacherAndASecondSignInReplacesIt)
{
    ProfileReset reset;
    UserProfile &p = UserProfile::shared();
    p.user = teacher(R"({"id":"10001","nickname":"","email":"ann@example.com","source":10,
        "agorainfo":{"expired_time":"1700000000"},"time":12.5})");
    EXPECT_EQ(p.id(), std::optional<QString>("10001"));
    // An empty nickname that is present is kept as it is; the "Pemvo" fallback stands in for a
    // missing one, as the second teacher shows.
    EXPECT_EQ(p.nickname(), QString(""));
    EXPECT_EQ(p.email(), QString("ann@example.com"));
    EXPECT_TRUE(p.agoraInfo().has_value());
    EXPECT_FALSE(p.sigKey().has_value());
    EXPECT_EQ(p.expiredTime(), std::optional<QString>("1700000000"));
    EXPECT_EQ(p.time(), 12.5);

    // Assignment replaces the teacher as a whole: the e-mail of the first one must not shine
    // through where the second has none.
    p.user = teacher(R"({"id":"10002","agorainfo":{"sig_key":"k"}})");
    EXPECT_EQ(p.id(), std::optional<QString>("10002"));
    EXPECT_EQ(p.nickname(), QString("Pemvo"));
    EXPECT_EQ(p.email(), QString());
    EXPECT_EQ(p.sigKey(), std::optional<QString>("k"));
}
