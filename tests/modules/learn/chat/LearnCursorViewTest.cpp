// The cursor views: over the send button's body and the send-key menu the pointer is the arrow,
// also where they lie over the text field and inside a strip whose own pointer is the I-beam.

#include "modules/learn/chat/LearnInputView.h"
#include "modules/learn/chat/LearnResponderTextField.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The pointer the window shows after the mouse has moved to `point` of `widget`.
Qt::CursorShape pointerAt(QWidget *widget, QPoint point)
{
    QTest::mouseMove(widget, point);
    return widget->window()->windowHandle()->cursor().shape();
}

// The corners and the centre of `rect`.
QList<QPoint> spotsIn(const QRect &rect)
{
    return {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight(), rect.center()};
}

TEST(LearnCursorViewTest, ThePointerIsTheArrowAnywhereInsideItsCurrentBounds)
{
    QWidget host;
    host.setCursor(Qt::IBeamCursor);
    host.resize(400, 200);
    auto *around = new QWidget(&host); // beneath the view, with the host's pointer
    around->setGeometry(host.rect());
    auto *view = new LearnCursorView(&host);
    new QLabel(QStringLiteral("Send"), view); // what it holds shows the arrow too
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QList<QRect> geometries = {{10, 10, 90, 30}, {20, 40, 178, 60}, {0, 0, 300, 150}, {50, 60, 40, 12}};
    for (const QRect &geometry : geometries) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()).toStdString());
        view->setGeometry(geometry);
        for (const QPoint &spot : spotsIn(view->rect())) {
            EXPECT_EQ(pointerAt(around, QPoint(399, 199)), Qt::IBeamCursor);
            EXPECT_EQ(pointerAt(view, spot), Qt::ArrowCursor) << spot.x() << "," << spot.y();
        }
    }
}

TEST(LearnCursorViewTest, TheSendButtonAndTheMenuShowTheArrowOverTheTextField)
{
    QWidget strip;
    strip.setCursor(Qt::IBeamCursor); // what a view without a pointer of its own would show
    strip.resize(360, 200);
    auto *bar = new LearnInputView(&strip);
    bar->setGeometry(0, 0, 360, 200);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    bar->showPopEvent();
    ASSERT_TRUE(bar->popContainerView()->isVisible());
    QWidget *field = bar->contenttTextfield()->viewport();
    const QPoint onField = field->rect().topLeft() + QPoint(5, 5);
    const QList<QWidget *> views = {bar->sendContainerView(), bar->popContainerView()};
    for (QWidget *view : views) {
        SCOPED_TRACE(view->objectName().toStdString());
        // It lies over the field.
        ASSERT_TRUE(bar->contenttTextfield()->geometry().contains(view->geometry().center()));
        for (const QPoint &spot : spotsIn(view->rect())) {
            EXPECT_EQ(pointerAt(field, onField), Qt::IBeamCursor);
            EXPECT_EQ(pointerAt(view, spot), Qt::ArrowCursor) << spot.x() << "," << spot.y();
        }
    }
}

} // namespace
