#pragma once
// Receiver of chat texts and pictures, rewards, sounds and class switching.

#include <QJsonObject>
#include <QString>

class LearnMessageDelegate
{
public:
    virtual ~LearnMessageDelegate() = default;

    virtual void onPlainMessageReceiveWithUserId(const QString & /*userId*/, const QString & /*msg*/) {}
    virtual void onImageMessageReceiveWithUserId(const QString & /*userId*/, const QString & /*url*/,
                                                 const QString & /*backUrl*/)
    {
    }
    virtual void onSwitchClassAskMessageReceiveWithUserId(const QString & /*userId*/, const QString & /*switchClassId*/,
                                                          const QString & /*pdfUrl*/)
    {
    }
    virtual void onSwitchClassConfirmMessageWithUserId(const QString & /*userId*/, const QJsonObject & /*dict*/) {}
    virtual void onEncourageMessageWithUserId(const QString & /*userId*/, const QString & /*toUserId*/) {}
    virtual void onPlaySoundMessageWithUserId(const QString & /*userId*/, const QString & /*soundID*/) {}
};
