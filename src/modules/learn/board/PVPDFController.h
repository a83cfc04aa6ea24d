#pragma once
// The lesson's PDF courseware on the teaching board: shows the file at once when it is in the
// resource folder, downloads it first otherwise (behind a loading picture and a percentage, with
// a retry placeholder when the download fails), opens it one page at a time, fits it into the
// view and publishes the page scale, page height and page count to the classroom state. Turns
// pages on page-change messages from the lesson's teacher and tells its delegate.

#include "general/utils/WeakDelegate.h"
#include "models/AnyLessonResource.h"
#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPDFReadyDelegate.h"
#include "modules/learn/im/LearnPDFDelegate.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class LearnAPIRequestUtil;
class LearnGlobalInfo;
class ClassroomSession;
class LearnPDFView;
class LearnUser;
class QLabel;
class QMovie;
class QPdfDocument;

class PVPDFController : public QWidget, public LearnPDFDelegate
{
    Q_OBJECT
public:
    static constexpr QSize kViewSize{744, 650};
    static constexpr double kReferenceWidth = 744;
    static constexpr double kReferenceHeight = 650;
    static constexpr int kBackgroundColor = 0x464444;
    static constexpr int kProgressColor = 0x999999;
    static constexpr int kLoadingSide = 120;
    static constexpr double kFitMargin = 10;

    explicit PVPDFController(ClassroomSession &session, std::optional<AnyLessonResource> resource = std::nullopt,
                             QWidget *parent = nullptr);
    ~PVPDFController() override;

    // ---- fields ----
    LearnPDFView *pdfView() const { return m_pdfView; }
    // The class it shows the courseware of.
    ClassroomSession &session() const { return m_session; }
    std::optional<AnyLessonResource> resource;
    WeakDelegate<LearnPDFReadyDelegate> pdfReadyDelegate;
    LearnAPIRequestUtil *apiRequest() const { return m_apiRequest; }
    QLabel *loading() const { return m_loading; }
    QLabel *progress() const { return m_progress; }
    double pdfScaleFactor = 0;
    WeakDelegate<LearnPDFPageChangeDelegate> pageChangeDelegate;
    bool viewFirstAppear = true;

    // ---- view ----
    // Builds the view and starts showing or fetching the courseware; runs once (also on the
    // first show).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }
    void viewDidAppear();

    // ---- courseware ----
    void downloadPDF(const QString &url, const QString &saveURL);
    void showReload(const QString &url, const QString &saveURL);
    // Shows the PDF at the local path; a file that does not open leaves no document.
    void updatePDFView(const QString &localPath);
    QPdfDocument *document() const { return m_document; }

    // ---- geometry and scale ----
    void adjustPDFSize(const QSizeF &size);
    void adjustPDFSize();
    int currentPageIndex() const;
    // The shown page's rectangle in the PDF view, y up from its bottom edge.
    std::optional<QRectF> pageFrame() const;
    std::optional<QRectF> currentPageFrame() const { return pageFrame(); }
    // The PDF view's row size for its current page; empty with no page.
    QSizeF documentSize() const;
    // The margins around the page at zoom 1.
    QPointF pdfInitialOffset() const;

    // ---- page changes ----
    // toPage counts from 1; only the lesson's teacher turns pages.
    void onChangePageMessage(const QString &userId, int64_t toPage);
    void onChangePageMessageWithUserId(const QString &userId, int64_t toPage) override
    {
        onChangePageMessage(userId, toPage);
    }

signals:
    // A document went on show (after the page count was published).
    void documentShown();
    // The file could not be shown or fetched.
    void documentFailed(const QString &reason);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void viewDidLoad();
    void layoutOverlays();
    void setDocument(QPdfDocument *document);
    void publishPageCount();
    // Opens the local file, or none when it is not a readable PDF.
    QPdfDocument *openDocument(const QString &localPath);
    void startDownload(const QString &url, const QString &saveURL, bool isRefetch);
    void setLoadingVisible(bool visible);

    LearnPDFView *m_pdfView = nullptr;
    LearnAPIRequestUtil *m_apiRequest = nullptr;
    QLabel *m_loading = nullptr;
    QMovie *m_loadingMovie = nullptr;
    QLabel *m_progress = nullptr;
    QPdfDocument *m_document = nullptr;
    ClassroomSession &m_session;
    LearnGlobalInfo *m_globalInfo;
    bool m_viewLoaded = false;
    bool m_refetched = false;
};
