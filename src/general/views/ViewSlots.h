#pragma once
// Views that a controller keeps beside its own widget tree (its overlay and placeholders), found
// again under a name. A slot holds its view strongly: a view that is in no widget tree and no
// longer in any slot is deleted, and every view still held goes when the controller goes.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class ViewSlots : public QObject
{
    Q_OBJECT
public:
    // The view `controller` keeps under `key`, or null.
    static QWidget *view(const QWidget *controller, const QString &key);
    // Stores `view` (null empties the slot); the previous view is released.
    static void setView(QWidget *controller, const QString &key, QWidget *view);

    // Takes `view` out of its parent; it is deleted unless a slot still holds it.
    static void removeFromSuperview(QWidget *view);
    static bool isInSuperview(const QWidget *view) { return view && view->parentWidget(); }

    ~ViewSlots() override;

private:
    explicit ViewSlots(QWidget *controller);
    static ViewSlots *of(const QWidget *controller, bool create);
    static void release(QWidget *view);

    QHash<QString, QPointer<QWidget>> m_views;
};
