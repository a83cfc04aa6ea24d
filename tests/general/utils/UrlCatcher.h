#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's URL opener (QDesktopServices::setUrlHandler) and records the URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
