#pragma once
// The rows of the settings' side list, in order.

#include <QList>
#include <QString>

enum class SettingItem { deviceTest, fileManage, about };

namespace SettingItems {
// deviceTest, fileManage, about.
const QList<SettingItem> &all();
// "Device Test", "File manage", "About" (shown nowhere).
QString rawValue(SettingItem item);
// The localised title.
QString title(SettingItem item);
} // namespace SettingItems
