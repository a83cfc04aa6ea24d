/*
 * Supplies the order, the fixed English names and the localised titles of the settings rows. The
 * other two functions switch on the item.
 */
#include "modules/setting/SettingItem.h"

#include "general/utils/Localized.h"

namespace SettingItems {

const QList<SettingItem> &all()
{
    // The position here is the row number: about is at index 2, so reordering changes which page a
    // stored row number opens.
    static const QList<SettingItem> items{SettingItem::deviceTest, SettingItem::fileManage, SettingItem::about};
    return items;
}

QString rawValue(SettingItem item)
{
    switch (item) {
    case SettingItem::deviceTest:
        return QStringLiteral("Device Test");
    case SettingItem::fileManage:
        return QStringLiteral("File manage");
    case SettingItem::about:
        break;
    }
    return QStringLiteral("About");
}

QString title(SettingItem item)
{
    switch (item) {
    case SettingItem::deviceTest:
        return Localized(QStringLiteral("Setting.DeviceTest"));
    case SettingItem::fileManage:
        return Localized(QStringLiteral("Setting.FileManage"));
    case SettingItem::about:
        break;
    }
    return Localized(QStringLiteral("Setting.About"));
}

} // namespace SettingItems
