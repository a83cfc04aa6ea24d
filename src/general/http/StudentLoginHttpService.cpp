/*
 * Runs the inherited sign-in with the student client kind as its source.
 */
#include "general/http/StudentLoginHttpService.h"

#include "models/Client.h"

StudentLoginHttpService::StudentLoginHttpService(QObject *parent)
    : LoginHttpService(rawValue(Client::student4Mac), parent)
{
}
