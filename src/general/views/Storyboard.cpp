#include "general/views/Storyboard.h"

#include <QHash>
#include <QPair>

namespace {

QHash<QPair<QString, QString>, Storyboard::Factory> &factories()
{
    static QHash<QPair<QString, QString>, Storyboard::Factory> table;
    return table;
}

} // namespace

namespace Storyboard {

void registerFactory(const QString &name, const QString &identifier, Factory factory)
{
    factories().insert({name, identifier}, std::move(factory));
}

void unregisterFactory(const QString &name, const QString &identifier)
{
    factories().remove({name, identifier});
}

QWidget *instantiateInitialController(const QString &name)
{
    return instantiateController(name, QString());
}

QWidget *instantiateController(const QString &name, const QString &identifier)
{
    const auto it = factories().constFind({name, identifier});
    if (it == factories().constEnd() || !*it)
        return nullptr;
    return (*it)();
}

} // namespace Storyboard
