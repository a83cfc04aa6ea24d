// The teaching plan's web view, in a module of its own: QtWebEngine (with QtQuick, NSS and the
// rest it brings) is loaded when the first plan page opens, not when the application starts.
#include <QCoreApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace QtWebEngineCore {
// What QtWebEngineQuick::initialize() calls: makes the OpenGL context that the engine shares with
// Qt's windows. Linked into a program, the engine does this when the application object is made;
// loaded later, it must be done before the first page.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

namespace {

QPointer<QWebEngineProfile> &profileHolder()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// One off-the-record profile for every plan page: nothing is written to disk.
QWebEngineProfile *planProfile()
{
    QPointer<QWebEngineProfile> &profile = profileHolder();
    if (!profile)
        profile = new QWebEngineProfile(qApp);
    return profile;
}

} // namespace

// A web view with a transparent page in the plan profile; pages load through its "url" property.
extern "C" Q_DECL_EXPORT QWidget *pemvoCreatePlanWebView(QWidget *parent)
{
    static const bool initialised = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    (void)initialised;
    auto *view = new QWebEngineView(parent);
    auto *page = new QWebEnginePage(planProfile(), view);
    view->setPage(page);
    page->setBackgroundColor(Qt::transparent);
    return view;
}

// Deletes the plan profile; the loader calls it when the process tears down, after the plan pages
// and before the application object.
extern "C" Q_DECL_EXPORT void pemvoReleasePlanProfile()
{
    delete profileHolder().data();
}
