#pragma once
// A signalling layer over a recording fake kit for the tile's controls, the messages it was asked
// to send parsed back, and a delegate that writes down what it hears.

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnVideoViewDelegate.h"
#include "support/FakeClass.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>

namespace tiletest {

struct Sent
{
    QString target; // "channel:<name>" or "peer:<account>"
    QJsonObject envelope;
    QJsonObject data() const { return envelope.value("data").toObject(); }
};

// A teacher's signalling layer, logged in and in the class channel "c1", over fake kits.
struct FakeLayer : testsupport::FakeClass<>
{
    FakeLayer()
    {
        user.setClassroomIdentity("c1", "10001", "Ms T", "sig-10001");
        joinClass();
    }

    QList<Sent> takeSent()
    {
        QList<Sent> out;
        for (const QString &call : kit.takeCalls()) {
            Sent sent;
            QString body;
            if (call.startsWith("messageChannelSend(")) {
                body = call.mid(19, call.size() - 20);
                const int first = body.indexOf(',');
                sent.target = "channel:" + body.left(first);
                body = body.mid(first + 1);
            } else if (call.startsWith("messageInstantSend(")) {
                body = call.mid(19, call.size() - 20);
                const int first = body.indexOf(',');
                sent.target = "peer:" + body.left(first);
                body = body.mid(body.indexOf(',', first + 1) + 1);
            } else {
                continue;
            }
            sent.envelope = QJsonDocument::fromJson(body.left(body.lastIndexOf(',')).toUtf8()).object();
            out.append(sent);
        }
        return out;
    }
};

class RecordingDelegate : public QObject, public LearnVideoViewDelegate
{
public:
    explicit RecordingDelegate(QString name, QStringList *journal) : m_name(std::move(name)), m_journal(journal) {}
    void videoOpen(QWidget *) override { note("videoOpen"); }
    void videoClose(QWidget *) override { note("videoClose"); }
    void audioOpen(QWidget *) override { note("audioOpen"); }
    void audioClose(QWidget *) override { note("audioClose"); }
    void drawlineOpen(QWidget *) override { note("drawlineOpen"); }
    void drawlineClose(QWidget *) override { note("drawlineClose"); }
    void encourage(QWidget *) override { note("encourage"); }
    void videoZoomIn(QWidget *) override { note("videoZoomIn"); }

private:
    void note(const char *message) { m_journal->append(m_name + ":" + message); }
    QString m_name;
    QStringList *m_journal;
};

} // namespace tiletest
