/*
 * Shows a message by reusing one process-wide label: it moves into the target window, is styled
 * and sized to the text, gets a SuperviewPin that centres it, and is raised. A removal is then
 * scheduled that hides and detaches the label without deleting it. The state sits in file-level
 * variables without locking, so calls belong on the GUI thread.
 */
#include "general/views/LearnToastUtil.h"

#include "general/utils/Color.h"
#include "general/utils/LearnAsyncUtil.h"

#include "general/views/SuperviewPin.h"
#include "general/views/VerticalAlignTextField.h"
#include "general/views/ViewStyle.h"

#include <QPointer>

namespace {
QPointer<VerticalAlignTextField> sharedLabel;
quint64 generation = 0;
LearnToastUtil::RemovalScheduler removalScheduler;
} // namespace

void LearnToastUtil::setRemovalScheduler(RemovalScheduler scheduler)
{
    removalScheduler = std::move(scheduler);
}

VerticalAlignTextField *LearnToastUtil::toastLabel()
{
    return sharedLabel;
}

void LearnToastUtil::toastWithWindow(QWidget *window, const QString &msg)
{
    QWidget *content = window ? window->window() : nullptr;
    if (!content)
        return;
    // A window deletes its children; the label is made again when its window took it along.
    if (!sharedLabel)
        sharedLabel = new VerticalAlignTextField;
    VerticalAlignTextField *label = sharedLabel;

    label->setParent(content);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(ViewStyle::systemFont(15));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setBackground(Color::initWithRgb(0x595959, 0.8f), 10);
    label->setText(msg);

    const QSize natural = label->fontMetrics().size(Qt::TextSingleLine, msg);
    VerticalAlignTextFieldCell cell;
    cell.width = natural.width();
    cell.height = natural.height();
    label->setCell(cell);
    SuperviewPin::pin(label, [natural](const QRect &bounds) {
        const QSize box = natural + QSize(LearnToastUtil::kPadding, LearnToastUtil::kPadding);
        // QRect::center() rounds down for even sizes, which the + 1 makes up for: bounds 100 wide
        // starting at 0 have their centre at 49, and a box of 40 starts at 49 - 20 + 1 = 30,
        // leaving 30 on either side.
        return QRect(bounds.center().x() - box.width() / 2 + 1, bounds.center().y() - box.height() / 2 + 1, box.width(),
                     box.height());
    });
    // Qt hides a widget that changes its parent, so the label has to be shown again.
    label->show();
    label->raise();

    // Only the latest toast's removal counts: an earlier one must not cut the new toast short.
    const quint64 mine = ++generation;
    // If a second toast has raised the counter from 1 to 2, the first removal still holds 1 and
    // returns.
    auto removal = [mine] {
        if (mine != generation || !sharedLabel)
            return;
        SuperviewPin *pin = SuperviewPin::of(sharedLabel);
        delete pin;
        sharedLabel->hide();
        // Without a parent the label no longer dies with the window and can serve the next toast.
        sharedLabel->setParent(nullptr);
    };
    if (removalScheduler)
        removalScheduler(kDisplaySeconds, std::move(removal));
    else
        LearnAsyncUtil::mainAfterSeconds(kDisplaySeconds, std::move(removal));
}
