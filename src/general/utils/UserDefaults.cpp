/*
 * Keeps settings in a JSON file by registering a format of its own with QSettings. QSettings calls
 * readJson when it loads the file and writeJson when it saves; these convert each value through
 * fromJson and toJson, so a change to one converter needs its counterpart in the other. The typed
 * readers all go through value() and then check the kind of the variant they get.
 */
#include "general/utils/UserDefaults.h"

#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

namespace {

// Bytes are not a JSON kind; they travel as an object with this single key.
const QString kDataTag = QStringLiteral("@data");

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QByteArray:
        // The bytes "hi" become {"@data": "aGk="}, which fromJson turns back into bytes.
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // The integer kinds share one 64-bit form, so the file does not tell an int from a
        // quint32.
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList:
    // Both list kinds become a JSON array, so a QStringList reads back from the file as a
    // QVariantList.
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Requiring a single key keeps a map that merely has "@data" among others a map. A stored
        // map must not consist of that key alone with a text, since it would read back as bytes.
        if (object.size() == 1 && object.value(kDataTag).isString())
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    return value.toVariant();
}

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    // A blank file means no values yet; the parser would report it as an error.
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A failed parse gives a null document, so this one test covers broken JSON as well as a valid
    // file whose top level is an array.
    if (!document.isObject()) {
        // A damaged file must not stop the application; it starts from defaults and the
        // bad file is replaced at the next write.
        logError(QStringLiteral("user defaults unreadable: %1").arg(error.errorString()));
        return true;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    // The map is flat: a key "a/b" becomes one member of that name, not a nested object.
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    // write() gives -1 on failure; the false returned then shows in the status that synchronize()
    // checks.
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    // Registered once and shared by all stores, because each registerFormat call uses up another
    // of QSettings' limited custom formats.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

QString standardFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config/PemVoTeacher");
    return QDir(folder).filePath(QStringLiteral("UserDefaults.json"));
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    // The path is fixed at the first call, so the application and organization names and
    // QStandardPaths' test mode must be set before it.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

UserDefaults::UserDefaults(const QString &filePath) : m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
    // Keys such as "AppleLanguages" are plain names, never groups.
    m_settings->setFallbacksEnabled(false);
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    // Compares the exact type because toBool() would convert: a stored text "yes" would read as
    // true. An absent key gives an invalid variant and fails the same test, so callers can tell
    // "not set" from false. The other typed readers work alike.
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    // Changes only memory; QSettings writes the file later, from the event loop or on destruction,
    // unless synchronize() comes first.
    m_settings->setValue(key, value);
}

void UserDefaults::setBool(const QString &key, bool value)
{
    setValue(key, value);
}

void UserDefaults::synchronize()
{
    m_settings->sync();
    // sync() returns nothing, so a failure can only be seen in the status afterwards.
    if (m_settings->status() != QSettings::NoError)
        logError(QStringLiteral("user defaults not saved: %1").arg(filePath()));
}

void UserDefaults::removeAllForTesting()
{
    m_settings->clear();
    m_settings->sync();
}
