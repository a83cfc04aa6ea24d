/*
 * Turns a name and identifier into a new widget through a table of factories. A look-up that
 * misses runs the installed loader, which may register more factories, and then searches once
 * more.
 */
#include "general/views/Storyboard.h"

#include <QHash>
#include <QPair>

#include <utility>

namespace {

// Built on first use, so a registration made during static initialisation finds a ready table.
QHash<QPair<QString, QString>, Storyboard::Factory> &factories()
{
    static QHash<QPair<QString, QString>, Storyboard::Factory> table;
    return table;
}

std::function<void()> &factoryLoader()
{
    static std::function<void()> loader;
    return loader;
}

} // namespace

namespace Storyboard {

void setFactoryLoader(std::function<void()> loader)
{
    factoryLoader() = std::move(loader);
}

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
    auto it = factories().constFind({name, identifier});
    if (it == factories().constEnd() && factoryLoader()) {
        // Taken out first: the loader runs once, even when it asks for a factory itself.
        const std::function<void()> loader = std::exchange(factoryLoader(), {});
        loader();
        // Searched afresh because insertions by the loader can invalidate the iterator.
        it = factories().constFind({name, identifier});
    }
    // An empty factory counts as registered, so the loader is not run for it; calling it would
    // throw.
    if (it == factories().constEnd() || !*it)
        return nullptr;
    return (*it)();
}

} // namespace Storyboard
