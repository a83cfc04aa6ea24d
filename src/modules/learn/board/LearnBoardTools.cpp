/*
 * Runs the board's tool column: lays out its buttons, turns clicks into signals and keeps the tool
 * states consistent. build() has to run after construction, since it sets the info object, wires
 * the click handlers and picks the first colour. Pen and text exclude each other through
 * m_penSelect and m_textinputSelect, while the panel buttons are held back by disabling the
 * actions in m_mutexBtns. The colour button opens the palette; a pick there updates the swatch and
 * the shared info, then goes out as colorChosen.
 */
#include "modules/learn/board/LearnBoardTools.h"

#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnBoardPalette.h"
#include "modules/learn/board/LearnColorSwatch.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "modules/learn/util/LearnGlobalInfo.h"

namespace {

LearnButton *toolButton(const char *image, QWidget *parent)
{
    return new LearnButton(ViewStyle::namedImage(QLatin1String(image)), {}, LearnButton::defaultHighlightColor(),
                           parent);
}

} // namespace

LearnBoardTools::LearnBoardTools(QWidget *board)
    : LearnRightCornerView(board)
    , m_board(board)
    , m_pen(toolButton("t_pen", this))
    , m_textInputTool(toolButton("inputtext", this))
    , m_eraser(toolButton("t_eraser", this))
    , m_colorImage(toolButton("t_color", this))
    , m_colorView(new LearnColorSwatch(m_colorImage))
    , m_jiaoan(toolButton("t_jiaoan", this))
    , m_audio(toolButton("t_audio", this))
    , m_video(toolButton("t_video", this))
    , m_share(toolButton("t_share", this))
    , m_palette(new LearnBoardPalette)
{
    // The swatch lies on top of the colour button as its child; without this it would take the
    // clicks meant for the button.
    m_colorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

LearnBoardTools::~LearnBoardTools()
{
    // The palette leaves the board while closed.
    delete m_palette;
}

NSImageView *LearnBoardTools::colorView() const
{
    return m_colorView;
}

QList<LearnButton *> LearnBoardTools::columnButtons() const
{
    // Top to bottom, in the same order as the table in build(); a button added or moved there has
    // to change here too.
    return {m_pen, m_textInputTool, m_eraser, m_colorImage, m_jiaoan, m_video, m_audio, m_share};
}

void LearnBoardTools::build(LearnGlobalInfo *info)
{
    m_info = info;
    resize(kColumnSize);
    show();
    // Row order is the order on screen. A null last entry means the button gets no disabled image.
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
    // With a button height of h, the first four buttons start at 10, 10 + h, 10 + 2h and 10 + 3h.
    // The divider then sits at 10 + 4h, and the fifth button starts 4 + 3 = 7 below that.
    int top = kFirstButtonTop;
    for (const auto &row : table) {
        row.button->setToolTip(QString::fromUtf8(row.tip));
        row.button->setLogLabel(QString::fromUtf8(row.label));
        if (row.disabled)
            row.button->setDisableImage(ViewStyle::namedImage(QLatin1String(row.disabled)));
        // The eraser acts once per click; the others stay on until clicked again.
        row.button->setDoubleState(row.button != m_eraser);
        row.button->setGeometry(0, top, LearnButton::kImageWidth, LearnButton::kImageHeight);
        row.button->show();
        top += LearnButton::kImageHeight;
        if (row.button == m_colorImage) {
            m_divider = new NSImageView(this);
            m_divider->setImage(ViewStyle::namedImage(QStringLiteral("divider_tool"), {kColumnSize.width(), 4}));
            m_divider->setGeometry(0, top, kColumnSize.width(), kDividerHeight);
            m_divider->show();
            top += kDividerHeight + kDividerGap;
        }
    }
    // The frame is relative to the colour button, the swatch's parent, not to the column.
    m_colorView->setGeometry(kSwatchFrame);
    m_colorView->setCornerRadius(3);
    // Red is only a starting value: the call at the end of build() replaces it with the palette's
    // first colour, unless the palette has none.
    m_colorView->setBackgroundColor(Qt::red);
    m_colorView->show();
    m_mutexBtns = {m_jiaoan, m_audio, m_video, m_share};

    // The callbacks hold a guarded pointer, so one that fires after the column is gone does
    // nothing.
    QPointer<LearnBoardTools> self(this);
    auto on = [self](void (LearnBoardTools::*handler)()) {
        return [self, handler] {
            if (self)
                (self.data()->*handler)();
        };
    };
    m_eraser->addClickWithHandler(on(&LearnBoardTools::eraserClick));
    m_pen->addClickWithHandler(on(&LearnBoardTools::penClick));
    m_textInputTool->addClickWithHandler(on(&LearnBoardTools::textinputClick));
    m_colorImage->addClickWithHandler([self] {
        if (self)
            self->openPalette(self->m_colorImage->isSelected());
    });
    // panelClicked goes out before the other buttons are held, so a directly connected listener
    // that changes the button's selection is taken into account.
    for (LearnButton *button : {m_jiaoan, m_audio, m_video})
        button->addClickWithHandler([self, button] {
            if (!self)
                return;
            emit self->panelClicked(button);
            self->holdOthersWhileSelected(button);
        });
    m_share->addClickWithHandler([self] {
        if (self)
            emit self->shareClicked(self->m_share->isSelected());
    });
    m_palette->itemClicked = [self](int index) {
        if (self)
            self->paletteItemClick(index);
    };
    m_palette->closeClicked = on(&LearnBoardTools::closeEvent_);
    // Needs m_info set above, so that the starting colour reaches the shared info as well; no
    // colorChosen is emitted for it.
    updatePaletteItemIndicatorWithIndex(0);
}

void LearnBoardTools::openPalette(bool open)
{
    // setParent() leaves a widget hidden, so show() has to come after it. place() runs in between,
    // so the palette appears in its final position.
    if (open) {
        m_palette->setParent(m_board);
        place(m_board->height());
        m_palette->show();
        m_palette->raise();
    } else {
        // Hidden before it is detached, because a widget without a parent is a top-level window.
        m_palette->hide();
        m_palette->setParent(nullptr);
    }
}

void LearnBoardTools::place(int boardHeight)
{
    // Centred vertically: in a board 763 high the column starts at (763 - 363) / 2 = 200. A board
    // lower than 363 gives a negative top, cutting the column equally at both ends.
    move(0, (boardHeight - kColumnSize.height()) / 2);
    m_palette->move(kPaletteLeft, (boardHeight - LearnBoardPalette::kSize.height()) / 2);
    raise();
    if (m_palette->parent() == m_board)
        m_palette->raise();
}

void LearnBoardTools::holdOthersWhileSelected(LearnButton *button)
{
    // All are disabled first and the selected one is then freed, so it can still be clicked off,
    // which in turn frees the others.
    if (button->isSelected()) {
        mutexBtnsAllDisable();
        button->setDisableAction(false);
    } else {
        mutexBtnsAllAble();
    }
}

void LearnBoardTools::penClick()
{
    // The other tool is switched off before this flag flips. With text on, the text handler runs
    // while m_penSelect is still false, so it does not click the pen back; textToolChanged(false)
    // therefore precedes penChanged(true).
    if (m_textinputSelect)
        m_textInputTool->click();
    m_penSelect = !m_penSelect;
    emit penChanged(m_penSelect);
}

void LearnBoardTools::textinputClick()
{
    if (m_penSelect)
        m_pen->click();
    m_textinputSelect = !m_textinputSelect;
    emit textToolChanged(m_textinputSelect);
}

void LearnBoardTools::eraserClick()
{
    // A one-shot tool: it never stays on.
    m_eraser->setIsSelected(false);
    emit eraseClicked();
}

void LearnBoardTools::mutexBtnsAllDisable()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(true);
}

void LearnBoardTools::mutexBtnsAllAble()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(false);
}

void LearnBoardTools::updatePaletteItemIndicatorWithIndex(int index)
{
    // Also covers an empty palette, where even index 0 is out of range and the present colour
    // stays.
    if (index < 0 || index >= m_palette->colors().size())
        return;
    m_palette->showIndicatorAt(index);
    const QColor color = m_palette->colors().at(index);
    m_colorView->setBackgroundColor(color);
    if (m_info)
        m_info->color = color;
}

void LearnBoardTools::paletteItemClick(int index)
{
    if (index >= 0 && index < m_palette->colors().size()) {
        updatePaletteItemIndicatorWithIndex(index);
        openPalette(false);
        // The palette was closed by a pick, not by its button, so the button's selection is
        // cleared by hand to match.
        m_colorImage->setIsSelected(false);
        emit colorChosen(m_palette->colors().at(index));
    }
    // A colour is of use only with a tool on, so the pen is started if neither is. This runs for
    // an index out of range too.
    if (!m_penSelect && !m_textinputSelect)
        m_pen->click();
}

// The palette's close callback, not a Qt event handler. It closes the palette without changing the
// colour or the tools.
void LearnBoardTools::closeEvent_()
{
    logInfo(QStringLiteral("关闭窗口"));
    m_colorImage->setIsSelected(false);
    openPalette(false);
    // The pointer left with the card: its leave never comes, so the cross is hidden here.
    m_palette->closeButton()->close()->setHidden(true);
}

void LearnBoardTools::setDrawingAllowed(bool allowed)
{
    // Clicked off before its action is disabled, so that the pen's flag and penChanged(false)
    // follow the usual click path.
    if (!allowed && m_pen->isSelected())
        m_pen->click();
    m_pen->setDisableAction(!allowed);
    m_textInputTool->setDisableAction(!allowed);
}
