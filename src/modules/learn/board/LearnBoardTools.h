#pragma once
// The board's tool column: pen, text, eraser and pen colours (with the palette beside the column),
// then the teaching plan, videos, audios and screen sharing. It keeps which tool is on and reports
// what the teacher chose; what a tool does to the pages is the board's.

#include "general/views/LearnRightCornerView.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

class LearnBoardPalette;
class LearnButton;
class LearnGlobalInfo;
class NSImageView;

class LearnBoardTools : public LearnRightCornerView
{
    Q_OBJECT
public:
    static constexpr QSize kColumnSize{46, 363};
    static constexpr int kFirstButtonTop = 10;
    static constexpr int kDividerHeight = 4;
    static constexpr int kDividerGap = 3;
    static constexpr QRect kSwatchFrame{15, 13, 16, 16};
    static constexpr int kPaletteLeft = 66;

    // `board`: where the palette opens.
    explicit LearnBoardTools(QWidget *board);
    ~LearnBoardTools() override;

    // Builds the column's buttons and starts with the palette's first colour in `info`.
    void build(LearnGlobalInfo *info);

    LearnButton *pen() const { return m_pen; }
    LearnButton *textInputTool() const { return m_textInputTool; }
    LearnButton *eraser() const { return m_eraser; }
    LearnButton *colorImage() const { return m_colorImage; }
    NSImageView *colorView() const;
    NSImageView *divider() const { return m_divider; }
    LearnButton *jiaoan() const { return m_jiaoan; }
    LearnButton *audio() const { return m_audio; }
    LearnButton *video() const { return m_video; }
    LearnButton *share() const { return m_share; }
    QList<LearnButton *> columnButtons() const;
    const QList<LearnButton *> &mutexBtns() const { return m_mutexBtns; }
    LearnBoardPalette *palette() const { return m_palette; }
    bool penSelect() const { return m_penSelect; }
    bool textinputSelect() const { return m_textinputSelect; }

    void penClick();
    void textinputClick();
    void eraserClick();
    void mutexBtnsAllDisable();
    void mutexBtnsAllAble();
    void holdOthersWhileSelected(LearnButton *button);
    void updatePaletteItemIndicatorWithIndex(int index);
    void paletteItemClick(int index);
    void closeEvent_();
    // Whether the class lets the teacher draw and write (the pen goes off when it does not).
    void setDrawingAllowed(bool allowed);
    // Sets the column and the palette beside it in a board of this height.
    void place(int boardHeight);

signals:
    void penChanged(bool on);
    void textToolChanged(bool on);
    void eraseClicked();
    void colorChosen(const QColor &color);
    void panelClicked(LearnButton *button);
    void shareClicked(bool on);

private:
    void openPalette(bool open);

    QWidget *m_board;
    LearnGlobalInfo *m_info = nullptr;
    LearnButton *m_pen;
    LearnButton *m_textInputTool;
    LearnButton *m_eraser;
    LearnButton *m_colorImage;
    NSImageView *m_colorView;
    NSImageView *m_divider = nullptr;
    LearnButton *m_jiaoan;
    LearnButton *m_audio;
    LearnButton *m_video;
    LearnButton *m_share;
    // Parented to the board only while open.
    LearnBoardPalette *m_palette;
    QList<LearnButton *> m_mutexBtns;
    bool m_penSelect = false;
    bool m_textinputSelect = false;
};
