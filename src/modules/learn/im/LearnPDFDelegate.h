#pragma once
// Receiver of page changes.

#include <QString>

#include <cstdint>

class LearnPDFDelegate
{
public:
    virtual ~LearnPDFDelegate() = default;

    // toPage counts from 1.
    virtual void onChangePageMessageWithUserId(const QString & /*userId*/, int64_t /*toPage*/) {}
};
