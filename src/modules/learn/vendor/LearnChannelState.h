#pragma once
// What the gateway knows of one class's signalling: the account signed in for it and the channel
// it joined. Each class's session owns one and hands it to the gateway while the class is open;
// the events of a login land in the state of the class that logged in, never in a later class's.

#include <QObject>
#include <QString>

#include <optional>

class LearnChannelState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The channel joined: set by the channel-joined event, cleared by a leave the kit confirms.
    std::optional<QString> channelID;
    // The signalling account of the signed-in teacher, set by the login.
    QString userId;
};
