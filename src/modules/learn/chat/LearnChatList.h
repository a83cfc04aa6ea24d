#pragma once
// The chat lines in display order and the list's data source: each record's row by its relation
// ("right" for own lines, "left" for others', "alert" for notices), reused where the list has one,
// and each record's height, measured once and kept until its text, kind or relation changes.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnMessage.h"

#include <QHash>
#include <QList>
#include <QObject>

class LearnSendingCellDelegate;

class LearnChatList : public QObject, public LearnChatTableDataSource
{
    Q_OBJECT
public:
    explicit LearnChatList(QObject *parent = nullptr);

    const QList<LearnMessagePtr> &messages() const { return m_messages; }
    int count() const { return static_cast<int>(m_messages.size()); }
    LearnMessagePtr messageAt(int row) const { return m_messages.value(row); }
    int rowOf(const LearnMessage *message) const;
    void append(const LearnMessagePtr &message);
    void clear();

    // The height of a record's row, cached per record.
    int heightOf(const LearnMessagePtr &message);

    // The receiver of the own rows' resend clicks (held weakly).
    void setSendingCellDelegate(LearnSendingCellDelegate *delegate);

    // LearnChatTableDataSource
    int numberOfRowsInTableView(LearnChatTableView *table) override;
    int heightOfRow(LearnChatTableView *table, int row) override;
    LearnChatCell *viewForRow(LearnChatTableView *table, int row) override;

    // How many rows were built so far (the rest were reused).
    int rowsBuilt() const { return m_built; }

private:
    struct Measured
    {
        QString content;
        MessageType type;
        MessageRelation relation;
        int height;
    };
    QList<LearnMessagePtr> m_messages;
    QHash<const LearnMessage *, Measured> m_heights;
    WeakDelegate<LearnSendingCellDelegate> m_resender;
    int m_built = 0;
};
