#pragma once
// Windows and controllers are built in code; each is reached by the name of the resource that
// would hold it ("Login", "Master", "Device", "Setting") and, inside it, an identifier
// ("schedule_view_controller"). Areas register their factories at start-up, so a lower layer can
// open a window that a higher layer builds without linking it.

#include <QString>
#include <QWidget>

#include <functional>

namespace Storyboard {

using Factory = std::function<QWidget *()>;

// The empty identifier stands for the resource's initial controller. A later registration under
// the same name and identifier replaces the earlier one.
void registerFactory(const QString &name, const QString &identifier, Factory factory);
void unregisterFactory(const QString &name, const QString &identifier = QString());

// Run once, the first time a name and identifier are asked for that nothing is registered under:
// the application loads the parts it left out of its start there, and they register their
// factories. The look-up is then made again.
void setFactoryLoader(std::function<void()> loader);

// A new widget from the factory, or none when nothing is registered under that name.
QWidget *instantiateInitialController(const QString &name);
QWidget *instantiateController(const QString &name, const QString &identifier);

} // namespace Storyboard
