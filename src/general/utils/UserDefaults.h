#pragma once
// The user's persistent settings: a typed key-value store over QSettings.
//
// Values keep their kind across restarts (a Boolean reads back as a Boolean, a text as a text,
// bytes as bytes), so "a stored text under a flag key reads as the default" can be honoured.
// The file is JSON, written through QSettings' atomic save; the keys are the application's own
// ("kShouldTestingDeviceKey", "kRememberAccountKey", ...).

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class UserDefaults
{
public:
    // The standard store of the running user (created on first use; follows QStandardPaths'
    // test mode, so tests never touch the real user's settings).
    static UserDefaults &standard();

    // A store kept in `filePath`; for tests that simulate a restart.
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();

    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString filePath() const;

    // The stored value, or an invalid QVariant when the key is absent.
    QVariant value(const QString &key) const;
    // The stored value when it is of that kind, else nothing.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value);
    bool contains(const QString &key) const;

    // Writes pending changes to disk at once.
    void synchronize();

    // Forgets every value; only tests start over like this, the application never does.
    void removeAllForTesting();

private:
    std::unique_ptr<QSettings> m_settings;
};
