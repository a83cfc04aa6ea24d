#pragma once
// The input bar at the bottom of the chat: picture and screenshot buttons, the text field and a
// two-part send button whose right part opens the send-key menu (Return or Ctrl-Return sends).
// It hands texts and pictures to its delegate and sends nothing itself.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/chat/LearnCropController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LearnBottomRightCornerView;
class LearnCursorView;
class LearnImageButton;
class LearnLeftCornersView;
class LearnResponderTextField;
class LearnTopRightCornerView;
class NSImageView;
class QLabel;

class LearnInputViewDelegate
{
public:
    virtual ~LearnInputViewDelegate() = default;
    virtual void sendTextWithText(const QString &text) = 0;
    virtual void upSelected() = 0;
    virtual void downSelected() = 0;
    virtual void imageCropedWithImage(const QImage &image) = 0;
};

class LearnInputView : public QWidget, public LearnCropImageDelegate
{
    Q_OBJECT
public:
    // What a send key does in a mode.
    enum class KeyAction { Send, LineBreak, Default };
    // Return and keypad Enter are the send keys (Ctrl stands for Command); any other key is left
    // to the field.
    static KeyAction sendKeyAction(int key, Qt::KeyboardModifiers modifiers, bool isEnterSend);

    // Opens a picture chooser and calls back with the chosen path (empty when cancelled).
    using FileChooser = std::function<void(QWidget *parent, std::function<void(const QString &)>)>;
    static void setFileChooser(FileChooser chooser);

    explicit LearnInputView(QWidget *parent = nullptr);
    ~LearnInputView() override;

    LearnImageButton *cropView() const { return m_cropView; }
    LearnImageButton *localpicView() const { return m_localpicView; }
    LearnResponderTextField *contenttTextfield() const { return m_textField; }
    LearnCursorView *sendContainerView() const { return m_sendContainer; }
    QWidget *sendLeftClickArea() const { return m_sendLeft; }
    QWidget *sendRightClickArea() const { return m_sendRight; }
    QLabel *send() const { return m_send; }
    LearnCursorView *popContainerView() const { return m_popContainer; }
    LearnLeftCornersView *popLeftContainerView() const { return m_popLeft; }
    QLabel *popLeftUpTextField() const { return m_popUpLabel; }
    QLabel *popLeftDownTextField() const { return m_popDownLabel; }
    LearnTopRightCornerView *popRightUpContainerView() const { return m_popUpCell; }
    LearnBottomRightCornerView *popRightDownContainerView() const { return m_popDownCell; }

    // Held weakly: the bar never keeps the chat's controller alive.
    LearnInputViewDelegate *inputDelegate() const { return m_inputDelegate.get(); }
    void setInputDelegate(LearnInputViewDelegate *delegate) { m_inputDelegate = delegate; }
    bool ispopShowing() const { return m_popShowing; }
    bool isEnterSend() const { return m_enterSend; }
    LearnCropController *cropWindow() const { return m_cropWindow; }

    void sendEvent();
    void sendMessageOut();
    void selectLocalPic();
    void screenShot();
    void showPopEvent();
    void upContainerSelectedEvent();
    void downContainerSelectedEvent();
    // A key in the text field; true when the bar handled it.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    // A picture file read by content: none, with the reason, when it is not a picture or too large.
    static std::optional<QImage> readPicture(const QString &path, QString *reason);
    // Hands the picture at `path` on, or shows why it cannot.
    void pictureChosen(const QString &path);

    // LearnCropImageDelegate
    void imageCroped(const QImage &image) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildPopView();
    void addPopView();
    void removePopView();
    void layoutBar();

    LearnImageButton *m_cropView;
    LearnImageButton *m_localpicView;
    LearnResponderTextField *m_textField;
    LearnCursorView *m_sendContainer;
    QWidget *m_sendLeft;
    QWidget *m_sendRight;
    QLabel *m_send;
    NSImageView *m_divider;
    NSImageView *m_showPop;
    LearnCursorView *m_popContainer;
    LearnLeftCornersView *m_popLeft;
    QLabel *m_popUpLabel;
    QLabel *m_popDownLabel;
    LearnTopRightCornerView *m_popUpCell;
    LearnBottomRightCornerView *m_popDownCell;
    WeakDelegate<LearnInputViewDelegate> m_inputDelegate;
    bool m_popShowing = false;
    bool m_enterSend = true;
    QPointer<LearnCropController> m_cropWindow;
};
