#pragma once
// The floating teaching-plan panel: a close control and "Lesson Plan" above a rounded box that
// shows either the plan's web page (http and https only, in an off-the-record profile) or a
// link that opens the plan's PDF in a window of its own.

#include "models/AnyLessonResource.h"

#include <QLabel>
#include <QPair>
#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <optional>

class LearnButton;
class LearnCloseButton;
class LearnJiaoanController;
class QLabel;
class QScrollArea;

class LearnJiaoAnView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{300, 420};

    explicit LearnJiaoAnView(QWidget *parent = nullptr);

    QWidget *container() const { return container_; }
    QLabel *content() const { return content_; }
    LearnCloseButton *close() const { return close_; }
    QPointer<LearnButton> controlBtn;
    std::function<void()> closeHandler;

    std::optional<QString> contentURL() const { return contentURL_; }
    // Covers the text box with a web view that loads the address when it is http(s).
    void setContentURL(const std::optional<QString> &url);
    std::optional<AnyLessonResource> resource() const { return resource_; }
    // Shows the link to the plan window and the note under it.
    void setResource(const std::optional<AnyLessonResource> &resource);
    // The plan window opened last.
    LearnJiaoanController *jiaoanWindow() const { return jiaoanWindow_; }

    void setContent(const std::optional<QString> &text);
    void accessPlanEvent();
    void closeEvent();

    // The web view made last, if any; the link and note made last.
    QWebEngineView *webView() const { return webView_; }
    QLabel *linkLabel() const { return linkLabel_; }
    QLabel *noteLabel() const { return noteLabel_; }

    // Whether the panel would load the address (http or https with a host).
    static bool isLoadableAddress(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textBoxRect() const;
    void layoutLabels();

    QWidget *container_;
    QLabel *content_;
    LearnCloseButton *close_;
    QLabel *title_;
    QScrollArea *textBox_;
    std::optional<QString> contentURL_;
    std::optional<AnyLessonResource> resource_;
    QPointer<LearnJiaoanController> jiaoanWindow_;
    QPointer<QWebEngineView> webView_;
    QList<QPointer<QWebEngineView>> webViews_;
    QLabel *linkLabel_ = nullptr;
    QLabel *noteLabel_ = nullptr;
    QList<QPair<QPointer<QLabel>, QPointer<QLabel>>> linkPairs_;
};
