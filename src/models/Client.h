#pragma once
// The kind of client application a person or a request belongs to. The raw values travel over
// the API as "source"; they are not in case order and 11 belongs to no case.

#include <QtGlobal>

#include <optional>

enum class Client : quint8 {
    student4PC = 12,
    teacher4PC = 13,
    student4Mac = 9,
    teacher4Mac = 10,
};

constexpr quint8 rawValue(Client client)
{
    return static_cast<quint8>(client);
}

constexpr std::optional<Client> clientFromRawValue(quint8 raw)
{
    switch (raw) {
    case 12:
        return Client::student4PC;
    case 13:
        return Client::teacher4PC;
    case 9:
        return Client::student4Mac;
    case 10:
        return Client::teacher4Mac;
    default:
        return std::nullopt;
    }
}
