#pragma once
// The floating teaching-plan panel: a close control and "Lesson Plan" above a rounded box that
// shows either the plan's web page (http and https only, in an off-the-record profile) or a
// link that opens the plan's PDF in a window of its own.

#include "models/AnyLessonResource.h"

#include <QLabel>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LearnButton;
class LearnCloseButton;
class LearnJiaoanController;
class QLabel;
class QScrollArea;

class LearnJiaoAnView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{300, 420};

    explicit LearnJiaoAnView(QWidget *parent = nullptr);

    QWidget *container() const { return m_container; }
    QLabel *content() const { return m_content; }
    LearnCloseButton *close() const { return m_close; }
    QPointer<LearnButton> controlBtn;
    std::function<void()> closeHandler;

    std::optional<QString> contentURL() const { return m_contentURL; }
    // Covers the text box with a web view that loads the address when it is http(s).
    void setContentURL(const std::optional<QString> &url);
    std::optional<AnyLessonResource> resource() const { return m_resource; }
    // Shows the link to the plan window and the note under it.
    void setResource(const std::optional<AnyLessonResource> &resource);
    // The plan window opened last.
    LearnJiaoanController *jiaoanWindow() const { return m_jiaoanWindow; }

    void setContent(const std::optional<QString> &text);
    void accessPlanEvent();
    void closeEvent();

    // The web view made last (a QWebEngineView), if any; the link and note made last.
    QWidget *webView() const { return m_webView; }
    QLabel *linkLabel() const { return m_linkLabel; }
    QLabel *noteLabel() const { return m_noteLabel; }

    // Whether the panel would load the address (http or https with a host).
    static bool isLoadableAddress(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textBoxRect() const;
    void layoutLabels();
    void layoutContent();

    QWidget *m_container;
    QLabel *m_content;
    LearnCloseButton *m_close;
    QLabel *m_title;
    QScrollArea *m_textBox;
    std::optional<QString> m_contentURL;
    std::optional<AnyLessonResource> m_resource;
    QPointer<LearnJiaoanController> m_jiaoanWindow;
    QPointer<QWidget> m_webView;
    QList<QPointer<QWidget>> m_webViews;
    QLabel *m_linkLabel = nullptr;
    QLabel *m_noteLabel = nullptr;
    bool m_contentSet = false;
    QList<QPair<QPointer<QLabel>, QPointer<QLabel>>> m_linkPairs;
};
