#pragma once
// The chat's multi-line text field: reports taking focus and the end of editing to a weakly held
// focus delegate, and lets its owner decide what Return and Enter do.

#include "general/utils/WeakDelegate.h"

#include <QPlainTextEdit>

#include <functional>

class LearnTextFieldDelegate
{
public:
    virtual ~LearnTextFieldDelegate() = default;
    virtual void onFocus() = 0;
    virtual void loseFocus() = 0;
};

class LearnResponderTextField : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Decides a key: true when the owner handled it, false to let the field insert it as usual.
    using KeyCommand = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    explicit LearnResponderTextField(QWidget *parent = nullptr);

    LearnTextFieldDelegate *learnDelegate() const { return m_learnDelegate.get(); }
    void setLearnDelegate(LearnTextFieldDelegate *delegate) { m_learnDelegate = delegate; }
    void setKeyCommand(KeyCommand command) { m_keyCommand = std::move(command); }

    QString stringValue() const { return toPlainText(); }
    void setStringValue(const QString &text) { setPlainText(text); }
    // A line break at the cursor.
    void insertLineBreak() { insertPlainText(QStringLiteral("\n")); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    WeakDelegate<LearnTextFieldDelegate> m_learnDelegate;
    KeyCommand m_keyCommand;
};

// A plain container over which the pointer is the arrow.
class LearnCursorView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnCursorView(QWidget *parent = nullptr) : QWidget(parent) { setCursor(Qt::ArrowCursor); }
};
