#pragma once
// The teaching-plan window: the plan's PDF one page at a time (fetched first when missing) under
// a floating tool bar, paged also by the arrow keys while the window is active.

#include "models/AnyLessonResource.h"
#include "modules/learn/board/LearnPDFToolBarDelegate.h"

#include <QWidget>

#include <optional>

class LearnAPIRequestUtil;
class LearnPDFToolBar;
class LearnPDFView;
class QPdfDocument;

class LearnJiaoanController : public QWidget, public LearnPDFToolBarDelegate
{
    Q_OBJECT
public:
    static constexpr QSize kViewSize{1000, 800};
    static constexpr int kToolBarBottom = 10;

    explicit LearnJiaoanController(QWidget *parent = nullptr);
    ~LearnJiaoanController() override;

    LearnPDFView *pdfView() const { return m_pdfView; }
    std::optional<AnyLessonResource> resource;
    LearnAPIRequestUtil *apiRequest() const { return m_apiRequest; }
    LearnPDFToolBar *toolbar() const { return m_toolbar; }
    // Whether this window's key monitor is installed.
    bool monitor() const { return m_monitor; }

    // Builds the content and starts showing the plan; runs once (also on the first show).
    void loadViewIfNeeded();
    void updatePDFViewWithUrl(const QString &localPath);
    QPdfDocument *document() const { return m_document; }

    void windowDidBecomeKey();
    void windowDidResignKey();
    void addKeyMonitor();
    void removeKeyMonitor();

    void zoomOut() override;
    void zoomIn() override;
    void reset() override;
    void goPrevious() override;
    void goNext() override;
    void updatePageIndicator();

signals:
    void documentShown();
    void documentFailed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void viewDidLoad();
    void download(const QString &url, const QString &localPath);
    bool showFile(const QString &localPath);

    LearnPDFView *m_pdfView;
    LearnAPIRequestUtil *m_apiRequest;
    LearnPDFToolBar *m_toolbar;
    QPdfDocument *m_document = nullptr;
    bool m_monitor = false;
    bool m_viewLoaded = false;
};
