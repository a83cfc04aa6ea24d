/*
 * Holds the chat records and answers the table's questions about them: how many rows, how high,
 * and which widget. Heights are asked for first; measuring one may also lay out its text, which is
 * kept for the row built soon after. When a row is wanted, the record's relation picks the kind of
 * cell, the table's pool is tried before a new one is built, and the kept text is handed over just
 * before the fill.
 */
#include "modules/learn/chat/LearnChatList.h"

#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnComingCell.h"
#include "modules/learn/chat/LearnSendingCell.h"

LearnChatList::LearnChatList(QObject *parent) : QObject(parent) {}

void LearnChatList::setSendingCellDelegate(LearnSendingCellDelegate *delegate)
{
    m_resender = delegate;
}

int LearnChatList::rowOf(const LearnMessage *message) const
{
    for (int i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].get() == message)
            return i;
    }
    return -1;
}

void LearnChatList::append(const LearnMessagePtr &message)
{
    if (message)
        m_messages.append(message);
}

void LearnChatList::clear()
{
    // The three go together: heights and layouts are keyed by the record's address, which a later
    // record could get again once this one is freed.
    m_messages.clear();
    m_heights.clear();
    m_layouts.clear();
}

int LearnChatList::heightOf(const LearnMessagePtr &message)
{
    if (!message)
        return 0;
    // The content, kind and relation are compared as well, so a record changed in place is
    // measured again on the next request.
    auto it = m_heights.find(message.get());
    if (it != m_heights.end() && it->content == message->content && it->type == message->type
        && it->relation == message->relation)
        return it->height;
    LearnLaidOutTextPtr laid;
    const int height = LearnChatText::rowHeight(*message, &laid);
    if (laid) {
        // A record measured twice can have two entries here; beyond 32 the oldest entry is
        // dropped.
        m_layouts.emplace_back(message.get(), std::move(laid));
        if (m_layouts.size() > size_t(kKeptLayouts))
            m_layouts.pop_front();
    }
    m_heights.insert(message.get(), Measured{message->content, message->type, message->relation, height});
    return height;
}

LearnLaidOutTextPtr LearnChatList::keptLayoutOf(const LearnMessage *message) const
{
    // Searched from the newest end, so the latest layout of a remeasured record wins.
    for (auto it = m_layouts.rbegin(); it != m_layouts.rend(); ++it) {
        if (it->first == message)
            return it->second;
    }
    return {};
}

int LearnChatList::numberOfRowsInTableView(LearnChatTableView *)
{
    return count();
}

// A row out of range yields a null record and so a height of 0.
int LearnChatList::heightOfRow(LearnChatTableView *, int row)
{
    return heightOf(messageAt(row));
}

LearnChatCell *LearnChatList::viewForRow(LearnChatTableView *table, int row)
{
    const LearnMessagePtr message = messageAt(row);
    if (!message)
        return nullptr;
    QString identifier;
    switch (message->relation) {
    case MessageRelation::Myself:
        identifier = LearnSendingCell::kIdentifier;
        break;
    case MessageRelation::Alert:
        identifier = LearnAlertCell::kIdentifier;
        break;
    default:
        identifier = LearnComingCell::kIdentifier;
        break;
    }
    LearnChatCell *cell = table ? table->makeViewWithIdentifier(identifier) : nullptr;
    if (!cell) {
        ++m_built;
        if (identifier == LearnSendingCell::kIdentifier) {
            auto *sending = new LearnSendingCell;
            // Given only when the row is built: a reused row keeps the receiver it got then, so
            // the delegate has to be set before the first rows are shown.
            sending->setDelegate(m_resender.get());
            cell = sending;
        } else if (identifier == LearnAlertCell::kIdentifier) {
            cell = new LearnAlertCell;
        } else {
            cell = new LearnComingCell;
        }
    }
    cell->setLaidOutText(keptLayoutOf(message.get()));
    cell->fillDataWithData(message);
    return cell;
}
