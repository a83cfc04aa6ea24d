#pragma once
// What the lesson pane's parts read of the pane: each call reads the pane's value at that moment,
// so a part never keeps a lesson, an id or a main window the pane has moved on from.

#include "models/ScheduleLesson.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct LessonPaneReaders
{
    std::function<const std::optional<ScheduleLesson> &()> lesson;
    std::function<const std::optional<QString> &()> lessonId;
    // The main window the overlays and messages show on; null while there is none.
    std::function<QWidget *()> rootController;
};
