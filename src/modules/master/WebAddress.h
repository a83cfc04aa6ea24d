#pragma once
// Addresses from the service that the panes hand to the desktop: only web pages (http or https
// with a host) ever open.

#include <QString>
#include <QUrl>

#include <optional>

namespace WebAddress {

// The address when it is an http or https URL with a host; none otherwise.
std::optional<QUrl> webURL(const QString &text);

} // namespace WebAddress
