#pragma once

#include <QString>

// The localised text for `key` from the compiled-in table (":/i18n/en.json"); a key the table
// does not hold shows as the key itself, so a missing entry is visible but harmless.
QString Localized(const QString &key);
