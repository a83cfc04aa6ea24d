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

} // namespace PlanWebView
