#pragma once
// The teaching plan's web view, made by a module that links QtWebEngine and is loaded on first
// use: the application starts without loading the web engine.

#include <QUrl>

class QWidget;

namespace PlanWebView {

// A new web view (a QWebEngineView) on `parent` with a transparent page in an off-the-record
// profile; none, with an error line, when the module cannot be loaded.
QWidget *create(QWidget *parent);
// Loads the address into a view that create() made.
void load(QWidget *view, const QUrl &url);

// While it lives (on the main thread, around the engine's loading), keeps Qt's warning that
// Qt::AA_ShareOpenGLContexts was set late off the console and passes every other message on.
class LateShareContextsWarningFilter
{
public:
    LateShareContextsWarningFilter();
    ~LateShareContextsWarningFilter();
    LateShareContextsWarningFilter(const LateShareContextsWarningFilter &) = delete;
    LateShareContextsWarningFilter &operator=(const LateShareContextsWarningFilter &) = delete;
};

} // namespace PlanWebView
