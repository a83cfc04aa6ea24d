/*
 * Offers each key press to the owner's command before the normal editing, and passes focus changes
 * on to the delegate after the base class has handled them.
 */
#include "modules/learn/chat/LearnResponderTextField.h"

#include <QKeyEvent>

LearnResponderTextField::LearnResponderTextField(QWidget *parent) : QPlainTextEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tab moves the focus on to the next widget instead of inserting a tab character.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
}

void LearnResponderTextField::keyPressEvent(QKeyEvent *event)
{
    // Without a command, or when it returns false, the key is edited as usual.
    if (m_keyCommand && m_keyCommand(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LearnResponderTextField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    if (LearnTextFieldDelegate *receiver = m_learnDelegate.get())
        receiver->onFocus();
}

void LearnResponderTextField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (LearnTextFieldDelegate *receiver = m_learnDelegate.get())
        receiver->loseFocus();
}
