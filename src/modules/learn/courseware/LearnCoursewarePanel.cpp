/*
 * Applies one shared look to widgets the calling panel has already created and connects the close
 * control to the given callback. It sets styling and starting geometry; the title's place and the
 * scroll view's frame are left to the panel's own layout.
 */
#include "modules/learn/courseware/LearnCoursewarePanel.h"

#include "general/utils/Color.h"
#include "general/views/FlippedClipView.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <utility>

namespace LearnCoursewarePanel {

void dress(QWidget *panel, LearnCloseButton *close, QLabel *title, FlippedClipView *scroll, QWidget *list,
           std::function<void()> onClose, const QString &scrollStyle)
{
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setColor(Color::initWithRgb(0x322828, 0.3f));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    panel->setGraphicsEffect(shadow);

    close->setGeometry(20, 20, 20, 20);
    LearnClickGesture::attach(close, panel, std::move(onClose));

    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    title->setTextFormat(Qt::PlainText);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0x666666));
    title->setPalette(palette);
    // Sized after the font is set, because the panel places the title by its width and height.
    title->adjustSize();

    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(scrollStyle);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setGeometry(0, 0, 280, 0);
    scroll->setWidget(list);
    // The list is not stretched to the viewport: it starts at height 0 and must be given its
    // height as rows arrive.
    scroll->setWidgetResizable(false);
}

} // namespace LearnCoursewarePanel
