/*
 * Checks how the remembered login is split between two places: the e-mail and the flags go to a
 * settings file, the password digest to a secret store. The tests write through an AccountManager
 * and read back through it or straight from the file. They cover a store that works, one that is
 * unavailable, and stored values of the wrong type. Each test has its own temporary directory, so
 * no state passes from one to the next.
 */
#include "modules/login/manager/AccountManager.h"

#include "general/utils/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Plain opaque text to the manager: the tests compare it and search the settings file for it.
const QString kDigest = QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99");

// The order of the members matters. The settings take their path from the directory and the
// manager uses the settings, so each must be built after the one it needs and destroyed before it.
struct Fixture
{
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
    AccountManager manager{defaults, SecretStore::memory()};
};

} // namespace

// With no account stored the result is nullopt, not an account with empty fields.
TEST(AccountManager, NothingStoredYet)
{
    Fixture f;
    EXPECT_FALSE(f.manager.shouldRememberAccount());
    EXPECT_FALSE(f.manager.shouldAutoLogin());
    EXPECT_FALSE(f.manager.rememberedAccount().has_value());
}

// The remember flag decides what is shown, not what is kept. Switched off, the account reads back
// with an empty password; switched on again, the same digest returns without being set a second
// time.
TEST(AccountManager, RememberedPasswordFollowsTheRememberFlag)
{
    Fixture f;
    f.manager.setShouldRememberAccount(true);
    f.manager.setRememberedAccount(RememberedAccount{"ann@example.com", kDigest});
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", kDigest}));

    f.manager.setShouldRememberAccount(false);
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", ""}));
    f.manager.setShouldRememberAccount(true);
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", kDigest}));

    // None keeps what is stored; an empty password replaces the digest.
    f.manager.setRememberedAccount(std::nullopt);
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", kDigest}));
    f.manager.setRememberedAccount(RememberedAccount{"ann@example.com", ""});
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", ""}));
}

// The file is opened right after the setter returns, so the settings have to be written out by
// then.
TEST(AccountManager, TheDigestNeverReachesTheSettingsFile)
{
    Fixture f;
    f.manager.setShouldRememberAccount(true);
    f.manager.setRememberedAccount(RememberedAccount{"ann@example.com", kDigest});
    QFile file(f.defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains(kDigest.toLatin1()));
    EXPECT_TRUE(text.contains("ann@example.com"));
    const auto stored = f.defaults.dictionaryValue("kRememberAccountKey");
    ASSERT_TRUE(stored.has_value());
    // The password entry stays in the file with an empty value instead of being left out. An
    // account without that entry is treated as malformed and would not be read back at all.
    EXPECT_EQ(stored->value("kRememberAccountPasswordKey").toString(), QString(""));
}

// A store that cannot keep the digest must not cost the user the e-mail: the account is still
// there, with an empty password.
TEST(AccountManager, WithoutAKeyringTheEmailIsStillRemembered)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    AccountManager manager(defaults, SecretStore::unavailable());
    manager.setShouldRememberAccount(true);
    manager.setRememberedAccount(RememberedAccount{"ann@example.com", kDigest});
    EXPECT_EQ(manager.rememberedAccount(), (RememberedAccount{"ann@example.com", ""}));
}

// Types are checked, not converted. QVariant would turn the text "true" and the number 1 into a
// true flag, yet both must read as false. An account needs both entries as text: a missing one, a
// number in place of the e-mail, or a bare string instead of a map gives no account.
TEST(AccountManager, MalformedStoredValuesReadAsNothing)
{
    struct Case
    {
        QVariant account;
        QVariant flag;
    };
    const Case cases[] = {
        {QVariantMap{{"kRememberAccountEmailKey", "ann@example.com"}}, QStringLiteral("true")},
        {QVariantMap{{"kRememberAccountPasswordKey", ""}}, 1},
        {QStringLiteral("ann@example.com"), QVariantMap{}},
        {QVariantMap{{"kRememberAccountEmailKey", 5}, {"kRememberAccountPasswordKey", ""}}, QVariant()},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.defaults.setValue("kRememberAccountKey", c.account);
        // An invalid QVariant marks the row that leaves both flags unset.
        if (c.flag.isValid()) {
            f.defaults.setValue("kShouldRememberAccount", c.flag);
            f.defaults.setValue("kShouldAutoLogin", c.flag);
        }
        EXPECT_FALSE(f.manager.rememberedAccount().has_value());
        EXPECT_FALSE(f.manager.shouldRememberAccount());
        EXPECT_FALSE(f.manager.shouldAutoLogin());
    }
}

// The sequence goes from ann with a digest to bob and back to ann without one. The remember flag
// is on throughout, so the empty password at the end means the first digest is gone and not merely
// hidden.
TEST(AccountManager, ChangingTheAccountForgetsThePreviousDigest)
{
    Fixture f;
    f.manager.setShouldRememberAccount(true);
    f.manager.setRememberedAccount(RememberedAccount{"ann@example.com", kDigest});
    f.manager.setRememberedAccount(RememberedAccount{"bob@example.com", ""});
    f.manager.setRememberedAccount(RememberedAccount{"ann@example.com", ""});
    EXPECT_EQ(f.manager.rememberedAccount(), (RememberedAccount{"ann@example.com", ""}));
}

TEST(AccountManager, AutomaticSignInIsStoredOnlyWhereTheDigestCanBeKept)
{
    struct Case
    {
        const char *label;
        // A pointer to the factory function, because a unique_ptr could not be copied out of the
        // const table; each row makes its own store.
        std::unique_ptr<SecretStore> (*store)();
        bool kept;
    };
    const Case cases[] = {
        {"keyring", &SecretStore::memory, true},
        {"no keyring", &SecretStore::unavailable, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        AccountManager manager(defaults, c.store());
        EXPECT_EQ(manager.canKeepPassword(), c.kept);
        // Without a keyring this request is dropped quietly: no error is reported, and the flag
        // reads back as false.
        manager.setShouldAutoLogin(true);
        EXPECT_EQ(manager.shouldAutoLogin(), c.kept);
        manager.setShouldAutoLogin(false);
        EXPECT_FALSE(manager.shouldAutoLogin());
    }
}
