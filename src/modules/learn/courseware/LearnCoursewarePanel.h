#pragma once

#include <QString>

#include <functional>

class FlippedClipView;
class LearnCloseButton;
class QLabel;
class QWidget;

namespace LearnCoursewarePanel {

// The look the audio and video panels share: a soft shadow, the close control at the top left, a grey
// plain-text title and a list 280 wide in a scroll view without bars; `scrollStyle` is the scroll
// view's style sheet.
void dress(QWidget *panel, LearnCloseButton *close, QLabel *title, FlippedClipView *scroll, QWidget *list,
           std::function<void()> onClose, const QString &scrollStyle);

} // namespace LearnCoursewarePanel
