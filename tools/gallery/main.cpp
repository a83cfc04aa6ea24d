// pemvo-gallery: every shared control on one window, in its typical states.
//   xvfb-run -s "-screen 0 1400x900x24" sh -c 'pemvo-gallery & sleep 3; import -window root shot.png'

#include "general/utils/Color.h"
#include "general/utils/ProcessTeardown.h"
#include "general/views/AlertView.h"
#include "general/views/AnimatingImageView.h"
#include "general/views/CanvasView.h"
#include "general/views/FlippedClipView.h"
#include "general/views/ImageDetailView.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnDragWindow.h"
#include "general/views/LearnProgressView.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/LearnSlider.h"
#include "general/views/LearnToastUtil.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/NSHoverTextField.h"
#include "general/views/NSHoverView.h"
#include "general/views/PieChartView.h"
#include "general/views/ProgressHUD.h"
#include "general/views/PvImageView.h"
#include "general/views/VerticalAlignTextField.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewController.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A simple tool glyph for the image buttons: a rounded outline with a letter.
QPixmap glyph(const QString &letter, const QColor &color)
{
    // The glyph is 30x30 in logical units: at a ratio of 2 the pixmap has 60x60 pixels, while the
    // drawing below keeps its 30-unit coordinates. Reading the ratio needs the application object,
    // so glyph() can't be called before it exists.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(30, 30) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content; without this fill, noise would show around the outline.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    // The 2-wide pen straddles the edge of the rectangle, so the stroke covers 2 to 28 and stays
    // inside the 30 units.
    painter.drawRoundedRect(QRectF(3, 3, 24, 24), 6, 6);
    QFont font = ViewStyle::systemFont(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, letter);
    return pixmap;
}

// A titled card holding one control or a row of them.
QWidget *card(const QString &title, QWidget *content, const QColor &background = QColor())
{
    // Made without a parent. The layout makes the caption and the content children of the box, and
    // the grid in main() then makes the box a child of the window, which deletes them all.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    auto *caption = new QLabel(title);
    caption->setFont(ViewStyle::systemFont(11));
    caption->setStyleSheet(QStringLiteral("color:#555555"));
    layout->addWidget(caption);
    // The default QColor() is invalid and means that the content keeps its own background. Cards
    // around a row() rely on this, since row() paints the colour itself.
    if (background.isValid()) {
        // A child widget paints its palette's Window colour only with this switched on.
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, background);
        content->setPalette(palette);
    }
    // The stretch gives the content all the height that the caption leaves.
    layout->addWidget(content, 1);
    return box;
}

// The dark default is there for the white glyphs, which would vanish on a light card; rows of
// other controls pass a light colour.
QWidget *row(std::initializer_list<QWidget *> widgets, QColor background = QColor(0x3a3a3a))
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the controls stay together at the left.
    layout->addStretch(1);
    holder->setAutoFillBackground(true);
    QPalette palette = holder->palette();
    palette.setColor(QPalette::Window, background);
    holder->setPalette(palette);
    return holder;
}

// Returns the button it was given, so that it can wrap a new expression. The default is 46x42; the
// captioned buttons ask for a width of 56.
LearnButton *sized(LearnButton *button, int w = 46, int h = 42)
{
    button->setFixedSize(w, h);
    return button;
}

} // namespace

// Builds the grid row by row, shows the window, and leaves the overlays to a timer that fires once
// the event loop runs. The free-standing windows share a column at x 992: alerts at y 20 and 260,
// the drag window at 500, the toast host at 650. Objects on the stack here live until exec()
// returns and go before the teardown scope and the application.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    const QColor coral = Color::initWithRgb(0xF06450);

    QWidget window;
    window.setWindowTitle(QStringLiteral("PemVo shared controls"));
    window.resize(975, 880);
    // Keeps the gallery clear of the windows that start at x 992. The widest of those that get a
    // size here are 400, so they end at 1392, inside the 1400 of the screen in the command above.
    window.setMaximumWidth(980);
    window.move(0, 0);
    auto *grid = new QGridLayout(&window);
    grid->setSpacing(8);

    // Row 0: image buttons in their states, hover controls.
    auto *idle = sized(new LearnButton(glyph("P", Qt::white)));
    auto *hovered = sized(new LearnButton(glyph("T", Qt::white)));
    // The selected look is set by calls, because no pointer rests on the button in a screenshot.
    hovered->setDoubleState(true);
    hovered->setIsSelected(true);
    auto *disabled = sized(new LearnButton(glyph("E", Qt::white)));
    // The same letter in grey, so the disabled state can be told from the idle one.
    disabled->setDisableImage(glyph("E", QColor(0x777777)));
    disabled->setDisableAction(true);
    auto *tip = sized(new LearnButton(glyph("V", Qt::white)), 56, 42);
    tip->setHasTipText(true);
    tip->setTipText(QStringLiteral("视频"));
    auto *tipDisabled = sized(new LearnButton(glyph("A", Qt::white)), 56, 42);
    tipDisabled->setHasTipText(true);
    tipDisabled->setTipText(QStringLiteral("Audio"));
    tipDisabled->setDisableImage(glyph("A", QColor(0x777777)));
    tipDisabled->setDisableAction(true);
    grid->addWidget(card(QStringLiteral("LearnButton: idle, selected, disabled, caption, caption disabled"),
                         row({idle, hovered, disabled, tip, tipDisabled})),
                    0, 0, 1, 2);

    auto *hoverButton = new NSHoverButton;
    hoverButton->setFixedSize(120, 36);
    hoverButton->setCornerRadius(8);
    hoverButton->setBackgroundColor(Color::initWithRgb(0xff8278));
    ViewDecorations::setTitle(hoverButton, QStringLiteral("Hover me"), Qt::white, ViewStyle::pingFang(14));
    // The cast holds only as long as the handler is given the button it was installed on.
    hoverButton->setMouseEnterHandle(
        [](QWidget *v) { static_cast<NSHoverButton *>(v)->setBackgroundColor(Color::initWithRgb(0xf06450)); });
    // Puts back the colour set at the start; the two values have to be changed together.
    hoverButton->setMouseExitedHandle(
        [](QWidget *v) { static_cast<NSHoverButton *>(v)->setBackgroundColor(Color::initWithRgb(0xff8278)); });
    auto *hoverField = new NSHoverTextField;
    hoverField->setText(QStringLiteral("NSHoverTextField 文本"));
    hoverField->setFixedWidth(150);
    auto *hoverView = new NSHoverView;
    hoverView->setFixedSize(40, 30);
    hoverView->setAutoFillBackground(true);
    hoverView->setStyleSheet(QStringLiteral("background:#cfd8dc"));
    // A QWidget subclass doesn't paint a style sheet background without this attribute unless its
    // own paint code does so.
    hoverView->setAttribute(Qt::WA_StyledBackground);
    auto *hoverImage = new NSHoverImageView;
    hoverImage->setFixedSize(48, 36);
    hoverImage->setImage(ViewStyle::namedImage(QStringLiteral("lesson_no_data"), QSize(48, 36)));
    grid->addWidget(card(QStringLiteral("Hover controls: button, text field, view, image view"),
                         row({hoverButton, hoverField, hoverView, hoverImage}, QColor(0xffffff))),
                    0, 2, 1, 2);

    // Row 1: progress overlays (spinner, ring, text) and the toast.
    auto overlayHost = [](const QString &) {
        auto *host = new QWidget;
        // The host is empty until the timer adds its overlay and has no size hint, so this minimum
        // is what holds the space in the grid.
        host->setMinimumSize(200, 140);
        return host;
    };
    QWidget *spinnerHost = overlayHost({});
    QWidget *ringHost = overlayHost({});
    QWidget *textHost = overlayHost({});
    auto *toastHost = new QWidget;
    toastHost->setWindowTitle(QStringLiteral("Toast"));
    toastHost->resize(400, 110);
    // Starts 30 pixels below the drag window, which ends at 500 + 120 = 620.
    toastHost->move(992, 650);
    grid->addWidget(card(QStringLiteral("Overlay: spinner with detail"), spinnerHost, QColor(0xdfe6ee)), 1, 0);
    grid->addWidget(card(QStringLiteral("Overlay: annular progress"), ringHost, QColor(0xdfe6ee)), 1, 1);
    grid->addWidget(card(QStringLiteral("Overlay: text only"), textHost, QColor(0xdfe6ee)), 1, 2);
    auto *hostNote = new QLabel(QStringLiteral("A controller's overlay covers its window; here each card has its own. "
                                               "The toast is in its own window, below right."));
    hostNote->setWordWrap(true);
    grid->addWidget(card(QStringLiteral("About this row"), hostNote), 1, 3);

    // Row 2: the placeholders.
    auto *noDataHost = new QWidget;
    noDataHost->setMinimumSize(260, 250);
    auto *noNetworkHost = new QWidget;
    noNetworkHost->setMinimumSize(260, 250);
    grid->addWidget(card(QStringLiteral("No-data placeholder"), noDataHost), 2, 0, 1, 2);
    grid->addWidget(card(QStringLiteral("Network placeholder under the no-network bar"), noNetworkHost), 2, 2, 1, 2);

    // Row 3: pies, progress bar, slider, spinning image, corner panel.
    QList<QWidget *> pies;
    // The order matters: the pies are picked by index for the row below, which also has to name
    // any value added here.
    for (float p : {0.0f, 0.33f, 0.667f, 1.0f}) {
        auto *pie = new PieChartView;
        pie->setFixedSize(40, 40);
        pie->setProgress(p);
        pies << pie;
    }
    grid->addWidget(card(QStringLiteral("PieChartView 0, 0.33, 0.667, 1"),
                         row({pies[0], pies[1], pies[2], pies[3]}, QColor(0xdcdcdc))),
                    3, 0);

    auto *bars = new QWidget;
    auto *barsLayout = new QVBoxLayout(bars);
    auto *progress = new LearnProgressView;
    progress->setFixedSize(160, 20);
    progress->setProgress(0.6);
    auto *slider = new LearnSlider;
    slider->setFixedWidth(160);
    // With this range the value 35 is the 35% of the caption, whereas the progress bar beside it
    // takes a fraction from 0 to 1.
    slider->setRange(0, 100);
    slider->setValue(35);
    barsLayout->addWidget(progress);
    barsLayout->addWidget(slider);
    grid->addWidget(card(QStringLiteral("LearnProgressView 0.6, LearnSlider 35%"), bars, QColor(0xffffff)), 3, 1);

    auto *spinner = new AnimatingImageView;
    spinner->setFixedSize(40, 40);
    spinner->setImage(ViewStyle::namedImage(QStringLiteral("lesson_no_network"), QSize(40, 30)));
    spinner->startAnimating();
    auto *cornerHolder = new QWidget;
    cornerHolder->setFixedSize(70, 110);
    auto *corner = new LearnRightCornerView(cornerHolder);
    // The holder has no layout, so the panel is placed by hand. It is 60 wide in a holder of 70,
    // which leaves 10 free at the right. The row lays out the holder and never touches the panel.
    corner->setGeometry(0, 0, 60, 110);
    auto *pv = new PvImageView;
    pv->setFixedSize(60, 45);
    pv->setImage(ViewStyle::namedImage(QStringLiteral("lesson_no_data"), QSize(60, 45)));
    grid->addWidget(card(QStringLiteral("Spinning image, corner panel, PvImageView"),
                         row({spinner, cornerHolder, pv}, QColor(0xffffff))),
                    3, 2);

    auto *decorations = new QWidget;
    decorations->setMinimumSize(220, 120);
    decorations->setMaximumWidth(215);
    auto *bordered = new QLabel(QStringLiteral("external border"), decorations);
    bordered->setGeometry(10, 24, 120, 30);
    bordered->setAlignment(Qt::AlignCenter);
    ViewDecorations::addExternalBorder(bordered, 2, coral);
    auto *remote = new NSImageView(decorations);
    remote->setGeometry(145, 20, 60, 45);
    // Points at port 9 of this machine, where normally nothing answers, so the named placeholder
    // stays on view and the gallery needs no network.
    remote->setImageWithRemote(QStringLiteral("http://127.0.0.1:9/avatar.png"), QStringLiteral("lesson_no_data"));
    auto *field = new VerticalAlignTextField(decorations);
    field->setGeometry(10, 74, 190, 36);
    field->setBackground(QColor(0xe0e0e0), 6);
    VerticalAlignTextFieldCell cell;
    // One text line in the field's current font. It is measured once, so a later font change needs
    // a new cell.
    cell.height = field->fontMetrics().height();
    field->setCell(cell);
    field->setText(QStringLiteral("vertically centred"));
    grid->addWidget(
        card(QStringLiteral("Border, remote image placeholder, centred field"), decorations, QColor(0xffffff)), 3, 3);

    // Row 4: a stacked list in a flipped scroll area, a click-blocking cover.
    auto *scroll = new FlippedClipView;
    scroll->setMinimumHeight(140);
    auto *list = new VideoListView;
    // Only the width is given; the height of 0 is a start value for before the rows exist.
    list->resize(280, 0);
    const QList<int> heights{40, 80, 40};
    for (int i = 0; i < heights.size(); ++i) {
        auto *rowView = new QLabel(QStringLiteral("row %1 (height %2)").arg(i + 1).arg(heights[i]), list);
        // Each row starts at y 0 and brings just its size; the stacking is left to updateFrame().
        rowView->setGeometry(0, 0, 280, heights[i]);
        rowView->setAlignment(Qt::AlignCenter);
        rowView->setStyleSheet(QStringLiteral("background:#ffe1dd; border-radius:4px"));
    }
    // Comes after the loop, because it has to see all the rows. Their heights add up to 40 + 80 +
    // 40 = 160, more than the scroll area's minimum of 140, so there can be something to scroll.
    list->updateFrame();
    scroll->setWidget(list);
    grid->addWidget(card(QStringLiteral("VideoListView in FlippedClipView"), scroll), 4, 0, 1, 2);

    auto *blockHost = new QWidget;
    blockHost->setMinimumSize(220, 140);
    auto *blocked = new QPushButton(QStringLiteral("covered button"), blockHost);
    blocked->setGeometry(30, 40, 150, 32);
    // Created after the button, so it lies above it: among siblings Qt stacks later children on
    // top. Its 260x140 contain the whole button, and the partly transparent black set below keeps
    // the button visible.
    auto *cover = new LearnBlockTouchView(blockHost);
    cover->setGeometry(0, 0, 260, 140);
    cover->setStyleSheet(QStringLiteral("background: rgba(0,0,0,70)"));
    cover->setAttribute(Qt::WA_StyledBackground);
    grid->addWidget(card(QStringLiteral("LearnBlockTouchView over a button"), blockHost), 4, 2, 1, 2);

    window.show();
    toastHost->show();

    // The overlays, placeholders and toast need their hosts laid out.
    QTimer::singleShot(100, &window, [=] {
        // Returns the overlay so that a caller can go on with it, as the ring does to set its
        // progress.
        auto overlay = [](QWidget *host, ProgressHUD::Mode mode, const QString &text) {
            auto *hud = new ProgressHUD(host);
            hud->setCornerRadius(4);
            // An alpha of 204 out of 255 is 80% black.
            hud->setBackgroundColor(QColor(0, 0, 0, 204));
            hud->setMode(mode);
            hud->setLabelText(text);
            if (mode == ProgressHUD::Mode::Text)
                hud->setMargin(10);
            // Without animation the overlay is at full strength at once, whenever the screenshot
            // is taken.
            hud->showAnimated(false);
            return hud;
        };
        overlay(spinnerHost, ProgressHUD::Mode::Indeterminate, QStringLiteral("Loading…"));
        // The text is not worked out from the progress: 62% and 0.62 have to be changed together.
        overlay(ringHost, ProgressHUD::Mode::AnnularDeterminate, QStringLiteral("下载中 62%"))->setProgress(0.62f);
        overlay(textHost, ProgressHUD::Mode::Text, QStringLiteral("Downloads started"));
        LearnToastUtil::toastWithWindow(toastHost, QStringLiteral("Please open your video first."));
        ViewController::showNoDataView(noDataHost, ViewController::EmptyDataType::normal);
        // The bar and the placeholder go into the same host to show them together. The callback
        // handed to the placeholder does nothing, as the gallery has nothing to load again.
        ViewController::showNoNetworkCanvasViewWithAnimated(noNetworkHost, true);
        ViewController::showNoDataView(noNetworkHost, ViewController::EmptyDataType::noNetwork, {}, {}, {}, [] {});
    });
    // The toast is centred in its window; keep it up while the screenshot is taken.
    QTimer *toastAgain = new QTimer(&window);
    QObject::connect(toastAgain, &QTimer::timeout, &window, [toastHost] {
        LearnToastUtil::toastWithWindow(toastHost, QStringLiteral("Please open your video first."));
    });
    // The timer first fires after 2 seconds and then repeats for as long as the gallery runs; the
    // first toast comes from the single shot above.
    toastAgain->start(2000);

    // The alert's own window, shown beside the gallery without its modal loop.
    AlertView alert(QStringLiteral("A newer version is available. Download it now?"), QStringLiteral("Cancel"),
                    QStringLiteral("OK"), nullptr);
    // Set before show(), since a change of modality has no effect on a visible window. A modal
    // alert would block input to the gallery and its hover controls.
    alert.window()->setModal(false);
    alert.window()->move(992, 20);
    alert.window()->show();
    // The form with a single button title, next to the two-button alert above.
    AlertView single(QStringLiteral("All resources have been downloaded."), QStringLiteral("OK"), nullptr);
    single.window()->setModal(false);
    single.window()->move(992, 260);
    single.window()->show();

    // Without a frame there is no title bar to move it by, so dragging has to work on the window's
    // content.
    LearnDragWindow drag(nullptr, Qt::Window | Qt::FramelessWindowHint);
    drag.resize(400, 120);
    drag.move(992, 500);
    auto *dragLayout = new QVBoxLayout(&drag);
    auto *dragLabel = new QLabel(QStringLiteral("LearnDragWindow: drag me anywhere"));
    dragLabel->setAlignment(Qt::AlignCenter);
    auto *handle = new LearnDraggaleView;
    // The handle is empty and would otherwise get hardly any height from the layout.
    handle->setMinimumHeight(30);
    handle->setStyleSheet(QStringLiteral("background:#cfd8dc"));
    handle->setAttribute(Qt::WA_StyledBackground);
    dragLayout->addWidget(dragLabel);
    dragLayout->addWidget(handle);
    // The class selector keeps the background and border on the window itself; a bare rule would
    // reach the label and the handle too.
    drag.setStyleSheet(QStringLiteral("LearnDragWindow{background:#fff3f1; border:1px solid #ff8278}"));
    drag.setAttribute(Qt::WA_StyledBackground);
    drag.show();

    // By default Qt ends the loop when the last window is closed. The toast host and the drag
    // window have no parent, so closing the gallery alone leaves the program running.
    return app.exec();
}
