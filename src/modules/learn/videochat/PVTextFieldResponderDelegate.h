#pragma once
// Told when the chat input gains and loses the keyboard focus.

class PVTextFieldResponderDelegate
{
public:
    virtual ~PVTextFieldResponderDelegate() = default;

    virtual void textFieldOnFocus() {}
    virtual void textFieldLoseFocus() {}
};
