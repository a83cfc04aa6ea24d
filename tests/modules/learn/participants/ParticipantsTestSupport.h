#pragma once
// Helpers of the participant views' tests: an active window to hover in, pictures compared.

#include "general/views/ViewsTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace participantstest {

using viewstest::enter;
using viewstest::leave;
using viewstest::showActive;

inline bool samePicture(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && !b.isNull()
           && a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace participantstest
