#include "modules/master/WebAddress.h"

namespace WebAddress {

std::optional<QUrl> webURL(const QString &text)
{
    // Taken as given: an address with blanks around it is not one the service meant to open.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace WebAddress
