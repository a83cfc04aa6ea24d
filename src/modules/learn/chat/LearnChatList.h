#pragma once
// The chat lines in display order and the list's data source: each record's row by its relation
// ("right" for own lines, "left" for others', "alert" for notices), reused where the list has one,
// and each record's height, measured once and kept until its text, kind or relation changes. The
// texts laid out for the latest heights are kept (a bounded number) and handed to the rows, so a
// new row's text is laid out once.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnMessage.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <deque>
#include <utility>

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
    // The most laid-out texts kept for rows still to be shown.
    static constexpr int kKeptLayouts = 32;
    int keptLayouts() const { return static_cast<int>(m_layouts.size()); }
    // The text laid out when `message`'s height was last measured, while it is kept.
    LearnLaidOutTextPtr keptLayoutOf(const LearnMessage *message) const;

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
    // Newest last; an entry's text is that of the record when it was measured.
    std::deque<std::pair<const LearnMessage *, LearnLaidOutTextPtr>> m_layouts;
    WeakDelegate<LearnSendingCellDelegate> m_resender;
    int m_built = 0;
};
