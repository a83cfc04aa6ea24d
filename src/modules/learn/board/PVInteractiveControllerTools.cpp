// The board's tool column: its buttons and what a click on each does, the colour palette, and
// where the column, the page tool bar and the palette sit.
#include "modules/learn/board/PVInteractiveController.h"

#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/LearnToastUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnBoardPalette.h"
#include "modules/learn/board/LearnBoardPanels.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnVideoUtil.h"

// Places the buttons from top to bottom in table order, so moving a row moves its button. The
// handlers are attached separately, in addClickHandlers.
void PVInteractiveController::buildColumn()
{
    m_toolContainerView->resize(kColumnSize);
    m_toolContainerView->show();
    const struct
    {
        LearnButton *button;
        const char *tip;
        const char *label;
        const char *disabled;
    } table[] = {
        {m_pen, "Pen", "画笔", nullptr},
        {m_textInputTool, "Text", "文字输入", nullptr},
        {m_eraser, "Eraser", "橡皮擦", nullptr},
        {m_colorImage, "Pen Colors", "颜色选择", nullptr},
        {m_jiaoan, "Teaching Plan", "教案", "jiaoan_disable"},
        {m_video, "Videos", "视频", "video_disable"},
        {m_audio, "Audios", "音频", "audio_disable"},
        {m_share, "Screen Sharing", "桌面共享", "share_disable"},
    };
    // The running top edge: the fourth button sits at kFirstButtonTop + 3 × kImageHeight, while
    // the fifth starts kDividerHeight + kDividerGap further down than four buttons alone would put
    // it.
    int top = kFirstButtonTop;
    for (const auto &row : table) {
        row.button->setToolTip(QString::fromUtf8(row.tip));
        row.button->setLogLabel(QString::fromUtf8(row.label));
        // Only the four buttons of m_mutexBtns are ever disabled here, so only they need a picture
        // for it.
        if (row.disabled)
            row.button->setDisableImage(ViewStyle::namedImage(QLatin1String(row.disabled)));
        // The eraser acts once per click; the others stay on until clicked again.
        row.button->setDoubleState(row.button != m_eraser);
        row.button->setGeometry(0, top, LearnButton::kImageWidth, LearnButton::kImageHeight);
        row.button->show();
        top += LearnButton::kImageHeight;
        if (row.button == m_colorImage) {
            m_divider = new NSImageView(m_toolContainerView);
            m_divider->setImage(ViewStyle::namedImage(QStringLiteral("divider_tool"), {kColumnSize.width(), 4}));
            m_divider->setGeometry(0, top, kColumnSize.width(), kDividerHeight);
            m_divider->show();
            top += kDividerHeight + kDividerGap;
        }
    }
    m_colorView->setGeometry(kSwatchFrame);
    m_colorView->setCornerRadius(3);
    m_colorView->setBackgroundColor(Qt::red);
    m_colorView->show();

    // The buttons that exclude one another. Pen, text, eraser and colour stay out of the list, so
    // drawing goes on while a panel is open or the screen is shared.
    m_mutexBtns = {m_jiaoan, m_audio, m_video, m_share};
}

// The handlers hold a QPointer instead of a bare this, so a click that arrives after the
// controller is gone does nothing.
void PVInteractiveController::addClickHandlers()
{
    QPointer<PVInteractiveController> self(this);
    auto on = [self](void (PVInteractiveController::*handler)()) {
        return [self, handler] {
            if (self)
                (self.data()->*handler)();
        };
    };
    m_eraser->addClickWithHandler(on(&PVInteractiveController::eraserClick));
    m_pen->addClickWithHandler(on(&PVInteractiveController::penClick));
    m_textInputTool->addClickWithHandler(on(&PVInteractiveController::textinputClick));
    // The selected state already includes this click. setParent hides a widget, so show comes
    // after it; layoutTools positions the palette, and the last raise puts it in front of the
    // panels as well.
    m_colorImage->addClickWithHandler([self] {
        if (!self)
            return;
        if (self->m_colorImage->isSelected()) {
            self->m_palette->setParent(self);
            self->layoutTools();
            self->m_palette->show();
            self->m_palette->raise();
        } else {
            // A closed palette has no parent, which is how layoutTools knows not to raise it.
            self->m_palette->hide();
            self->m_palette->setParent(nullptr);
        }
    });
    for (LearnButton *button : {m_jiaoan, m_audio, m_video})
        button->addClickWithHandler([self, button] {
            if (self)
                self->panelClick(button);
        });
    m_panels->attach(m_jiaoan, m_audio, m_video, on(&PVInteractiveController::mutexBtnsAllAble));
    m_share->addClickWithHandler(on(&PVInteractiveController::shareClick));
}

// The selection is read after the panels have handled the click, so a change they make to it
// decides whether the other buttons are held.
void PVInteractiveController::panelClick(LearnButton *button)
{
    m_panels->buttonClicked(button);
    holdOthersWhileSelected(button);
}

void PVInteractiveController::holdOthersWhileSelected(LearnButton *button)
{
    // The whole group is disabled first and the chosen button released again, since it must stay
    // clickable to be switched off. With video on, the plan, audio and share buttons are held and
    // video still answers.
    if (button->isSelected()) {
        mutexBtnsAllDisable();
        button->setDisableAction(false);
    } else {
        mutexBtnsAllAble();
    }
}

void PVInteractiveController::addAcessaryViewWithView_(QWidget *panel)
{
    m_panels->addAcessaryViewWithView_(panel);
}

// Runs after the share button has changed state and brings the actual sharing in line with it,
// then updates the group and the panels.
void PVInteractiveController::shareClick()
{
    LearnUser *u = classroomUser();
    const bool on = m_share->isSelected();
    if (u->teacherVideoOpened()) {
        // Sharing starts only from window id -1 and stops only at id 0, the value given to
        // screenShare. With another id, sharing is left as it is.
        if (on && u->shareWindowId() == -1)
            LearnVideoUtil::screenShare(0);
        else if (!on && u->shareWindowId() == 0)
            LearnVideoUtil::stopScreenShare();
    } else {
        LearnToastUtil::toastWithWindow(this, QStringLiteral("Please open your video first."));
        // Nothing is shared without the teacher's video: the button does not stay on.
        if (on)
            m_share->setIsSelected(false);
    }
    // The button is read again instead of using on, because the branch above may have switched it
    // off. A click without video therefore ends with the group enabled and the flag false.
    holdOthersWhileSelected(m_share);
    updateVideoUnitStateWithFlag(m_share->isSelected());
}

void PVInteractiveController::updateVideoUnitStateWithFlag(bool flag)
{
    m_panels->setScreenShareOn(flag);
}

// Works from the current size, so it can be called after each resize or palette opening; before
// the view is loaded it does nothing.
void PVInteractiveController::layoutTools()
{
    if (!m_loaded)
        return;
    m_toolContainerView->move(0, (height() - kColumnSize.height()) / 2);
    m_toolbar->setGeometry((width() - LearnPDFToolBar::kSize.width()) / 2,
                           height() - kToolBarBottom - LearnPDFToolBar::kSize.height(), LearnPDFToolBar::kSize.width(),
                           LearnPDFToolBar::kSize.height());
    m_palette->move(kPaletteLeft, (height() - LearnBoardPalette::kSize.height()) / 2);
    // Each raise goes above the one before: the column, then the tool bar, then the palette if it
    // is open.
    m_toolContainerView->raise();
    m_toolbar->raise();
    if (m_palette->parent() == this)
        m_palette->raise();
    m_panels->relayout();
}

// Pen and text input are never on together. If text is on, its button is clicked while m_penSelect
// is still false, so textinputClick clears its own flag without clicking the pen back. Only then
// does the pen flag flip; flipping it earlier would make the two handlers click each other.
void PVInteractiveController::penClick()
{
    if (m_textinputSelect)
        m_textInputTool->click();
    m_penSelect = !m_penSelect;
    if (!m_pages || !pdfController)
        return;
    const int page = pdfController->currentPageIndex();
    // A page gets its drawing layer when the pen is switched on there, not before. The pen state
    // is passed on afterwards, when the new layer exists.
    if (m_penSelect && !m_pages->paintViews.value(page))
        m_pages->createNewWhiteBoardWithPage(page);
    m_pages->setPenSelect(m_penSelect);
}

// The mirror of penClick, with the same order: the pen goes off first, then the text flag flips.
void PVInteractiveController::textinputClick()
{
    if (m_penSelect)
        m_pen->click();
    m_textinputSelect = !m_textinputSelect;
    // An entry in progress is dealt with on every toggle, on or off. Switching to the pen comes
    // through here too, because penClick clicks this button.
    if (m_text->textinputing())
        m_text->handleInputTextView();
}

void PVInteractiveController::eraserClick()
{
    // A one-shot tool: it never stays on.
    m_eraser->setIsSelected(false);
    if (!pdfController || !m_pages)
        return;
    const int page = pdfController->currentPageIndex();
    LearnPaintView *layer = m_pages->paintViews.value(page);
    // A page without a layer has nothing to erase, so the class gets no message either.
    if (!layer)
        return;
    // Messages count pages from 1 and the controller from 0: index 0 is sent as page 1.
    signalling()->sendEraseMessage(page + 1);
    layer->erase();
}

void PVInteractiveController::mutexBtnsAllDisable()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(true);
}

// Changes only whether the buttons answer clicks; a selected one stays selected.
void PVInteractiveController::mutexBtnsAllAble()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(false);
}

// Keeps the indicator, the swatch on the column and the shared drawing colour in step. An index
// outside the palette changes none of them.
void PVInteractiveController::updatePaletteItemIndicatorWithIndex(int index)
{
    if (index < 0 || index >= m_palette->colors().size())
        return;
    m_palette->showIndicatorAt(index);
    const QColor color = m_palette->colors().at(index);
    m_colorView->setBackgroundColor(color);
    signalling()->globalInfo()->color = color;
}

// The colour must be stored before the text entry is recoloured, because that step reads it back
// from the global info.
void PVInteractiveController::paletteItemClick(int index)
{
    if (index >= 0 && index < m_palette->colors().size()) {
        updatePaletteItemIndicatorWithIndex(index);
        m_palette->hide();
        m_palette->setParent(nullptr);
        m_colorImage->setIsSelected(false);
        if (LearnTextinputView *entry = m_text->entry()) {
            // The whole open entry takes the new colour.
            const QColor color = signalling()->globalInfo()->color;
            QPalette textPalette = entry->palette();
            textPalette.setColor(QPalette::Text, color);
            entry->setPalette(textPalette);
            // setTextColor acts on the selection, so everything is selected, coloured and the old
            // cursor put back. The second call sets the colour for what is typed next.
            QTextCursor cursor = entry->textCursor();
            entry->selectAll();
            entry->setTextColor(color);
            entry->setTextCursor(cursor);
            entry->setTextColor(color);
        }
    }
    // Picking a colour with neither tool on starts the pen. If text input is on, it stays on.
    if (!m_penSelect && !m_textinputSelect)
        m_pen->click();
}

void PVInteractiveController::closeEvent_()
{
    logInfo(QStringLiteral("关闭窗口"));
    // Closes the palette as a colour pick does, but leaves the colour and the tools as they were.
    m_colorImage->setIsSelected(false);
    m_palette->hide();
    m_palette->setParent(nullptr);
    // The pointer left with the card: its leave never comes, so the cross is hidden here.
    m_palette->closeButton()->close()->setHidden(true);
}
