/*
 * Runs one screen capture, from a frozen picture of the screen to a saved file, the clipboard or a
 * delegate. The constructor takes the picture and the window list before this window is shown;
 * present then shows it and starts listening for Escape. Pointer moves track the window under the
 * pointer, and releasing the button turns the dragged area or that window into m_cropImage and
 * brings up the toolbar. Each toolbar action closes the window, which also deletes it. Points from
 * the crop view are local to the window; adding the screen frame's origin makes them global.
 */
#include "modules/learn/chat/LearnCropController.h"

#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/logger/Log.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/participants/LearnClickGesture.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>

namespace {

constexpr qreal kToolbarWidth = 105;
constexpr qreal kToolbarHeight = 26;

LearnCropController::SaveChooser &saveChooser()
{
    // Shared by all controllers and created on first use; while it is empty, saveEvent falls back
    // to the default panel.
    static LearnCropController::SaveChooser chooser;
    return chooser;
}

// A save panel that answers through a callback (no nested event loop).
void defaultSaveChooser(const QString &proposedName, std::function<void(const QString &)> done)
{
    // Without a parent, the dialog outlives the crop window, which is closed before the panel
    // opens; it deletes itself when closed.
    auto *dialog = new QFileDialog(nullptr, QString(), proposedName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(proposedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared by both handlers, so a rejection after a chosen file does not call `done` a second
    // time. A plain cancel answers with an empty path.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        *answered = true;
        done(path);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [done, answered] {
        if (!*answered)
            done(QString());
    });
    dialog->open();
}

bool writePng(const QImage &image, const QString &path)
{
    QSaveFile file(path); // a temporary name, renamed into place on commit
    if (!file.open(QIODevice::WriteOnly)) {
        logError(QStringLiteral("screenshot not saved: %1").arg(file.errorString()));
        return false;
    }
    // commit runs only if the whole image was written. Without it QSaveFile drops the temporary
    // file, and a file already at `path` stays as it was.
    if (!image.save(&file, "PNG") || !file.commit()) {
        logError(QStringLiteral("screenshot not saved: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

void LearnCropController::setSaveChooser(SaveChooser chooser)
{
    saveChooser() = std::move(chooser);
}

LearnCropController::LearnCropController(bool shiftPressed, QWidget *frontWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_shiftPressed(shiftPressed)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("LearnCropWindow"));
    const std::shared_ptr<ScreenshotSource> source = LearnLegacyUtil::screenshotSource();
    m_screenFrame = source->mainScreenFrame();
    setGeometry(m_screenFrame.toAlignedRect());

    int order = 0;
    for (const ScreenWindowInfo &window : source->onScreenWindows()) {
        LearnWindowInfo info;
        info.applicationName = window.applicationName;
        info.windowFrame = window.frame;
        info.windowID = window.windowId;
        info.windowLevel = window.level;
        // Numbers follow the source's order from 0, and a window removed below leaves a gap in
        // them.
        info.windowOrder = order++;
        m_windowInfoList.append(info);
    }

    if (m_shiftPressed && frontWindow && frontWindow->isVisible()) {
        // The program's front window, found by its id, is left out of list and picture, with
        // every window in front of it. Where the window system cannot picture the windows below
        // one, the front window is hidden while the screen is taken instead.
        m_excluded = static_cast<qint64>(frontWindow->winId());
        // Taken off the list, the window can no longer be picked by the pointer.
        for (int i = 0; i < m_windowInfoList.size(); ++i) {
            if (m_windowInfoList[i].windowID == m_excluded) {
                m_windowInfoList.removeAt(i);
                break;
            }
        }
        m_frozen = LearnLegacyUtil::screenShotExcludeById(m_excluded);
        if (m_frozen.isNull()) {
            frontWindow->hide();
            // Lets the hiding be carried out before the screen is taken, while user input is held
            // back.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_frozen = LearnLegacyUtil::screenShot();
            frontWindow->show();
        }
    } else {
        m_frozen = LearnLegacyUtil::screenShot();
    }

    m_cropView = new LearnCropView(this);
    m_cropView->setGeometry(rect());
    m_cropView->setScreenSize(m_screenFrame.size());
    m_cropView->setDelegate(this);
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    // Qt keeps override cursors on a stack, so this one must be taken off exactly once; the flag
    // sees to that.
    m_cursorHidden = true;
    // Gives the view a pointer position before the first mouse move arrives.
    m_cropView->setMove(mapFromGlobal(QCursor::pos()));
    createToolbar();
}

LearnCropController::~LearnCropController()
{
    finish();
}

void LearnCropController::present()
{
    show();
    raise();
    activateWindow();
    if (!m_filtering) {
        // Installed on the application, so Escape is caught whichever of its widgets has the
        // focus.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void LearnCropController::createToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("cropToolbar"));
    m_toolbar->setGeometry(0, 0, kToolbarWidth, kToolbarHeight);
    m_toolbar->setAttribute(Qt::WA_StyledBackground);
    m_toolbar->setStyleSheet(QStringLiteral("#cropToolbar { background: white; border-radius: 4px; }"));
    m_toolbar->hide();
    struct Button
    {
        LearnHoverBorderImageView **slot;
        const char *name;
        void (LearnCropController::*action)();
    };
    const Button buttons[] = {{&m_save, "crop_save", &LearnCropController::saveEvent},
                              {&m_cancel, "crop_cancel", &LearnCropController::cancelEvent},
                              {&m_ok, "crop_ok", &LearnCropController::okEvent}};
    // The buttons start at 10, 40 and 70, each 25 wide; the last ends at 95, which leaves 10 free
    // on the right as on the left.
    int x = 10;
    for (const Button &b : buttons) {
        auto *view = new LearnHoverBorderImageView(m_toolbar);
        const QString name = QString::fromLatin1(b.name);
        view->setObjectName(name);
        view->setDefaultImage(ViewStyle::namedImage(name + QStringLiteral("_default"), QSize(25, 20)));
        view->setHoverImage(ViewStyle::namedImage(name + QStringLiteral("_pressed"), QSize(25, 20)));
        view->setImage(view->defaultImage());
        view->setGeometry(x, 3, 25, 20);
        x += 30;
        // Copied by value, because the table is gone when the click arrives.
        const auto action = b.action;
        LearnClickGesture::attach(view, this, [this, action] { (this->*action)(); });
        *b.slot = view;
    }
}

void LearnCropController::mouseMoved(const QPointF &point)
{
    // Once the button was released the choice is fixed, so later moves change nothing.
    if (m_cropView->cropFinish())
        return;
    captureAppScreen(point);
    m_cropView->setMove(point);
    m_cropView->update();
}

void LearnCropController::captureAppScreen(const QPointF &point)
{
    // With a screen origin of (100, 50), the local point (10, 10) is (110, 60) in the window
    // list's coordinates.
    const QPointF global = point + m_screenFrame.topLeft();
    // The first window in list order that holds the point wins, and the search stops there. If
    // none holds it, the frame and id found last remain.
    for (const LearnWindowInfo &info : m_windowInfoList) {
        if (!info.windowFrame.contains(global))
            continue;
        const QRectF r = info.windowFrame.translated(-m_screenFrame.topLeft());
        if (r != m_appWindowFrame) {
            m_appWindowFrame = r;
            m_windowId = info.windowID;
            m_cropView->setAppWindowFrame(r);
        }
        return;
    }
}

QImage LearnCropController::cutFromFrozen(const QRectF &local) const
{
    if (m_frozen.isNull() || local.isEmpty())
        return {};
    const qreal ratio = m_frozen.devicePixelRatio();
    // The frozen picture is addressed in pixels: at a ratio of 2, an area at (10, 20) of 100 by 50
    // is cut at (20, 40) with 200 by 100 pixels. The ratio set on the cut makes it count as 100 by
    // 50 again.
    const QRect pixels(QPointF(local.topLeft() * ratio).toPoint(), QSizeF(local.size() * ratio).toSize());
    QImage cut = m_frozen.copy(pixels);
    cut.setDevicePixelRatio(ratio);
    return cut;
}

void LearnCropController::mouseUp(const QPointF &p)
{
    m_cropView->setDisplayCursor(false);
    m_cropView->repaint(); // the pointer drawn by the overlay is gone before any picture is taken
    restoreCursor();
    m_cropView->setCropFinish(true);
    const qreal H = m_screenFrame.height();
    // Stays empty if no picture can be had; save and ok then just close the window.
    m_cropImage.reset();
    if (m_cropView->croping()) {
        const QPointF s = m_cropView->start();
        // Works for a drag in any direction: from (300, 200) to (100, 50) gives (100, 50) with 200
        // by 150, and the capture below is then (101, 52) with 199 by 148.
        const QRectF selection(std::min(p.x(), s.x()), std::min(p.y(), s.y()), std::abs(p.x() - s.x()),
                               std::abs(p.y() - s.y()));
        // Without the left column and the top two rows, where the outline lies.
        const QRectF capture(selection.x() + 1, selection.y() + 2, selection.width() - 1, selection.height() - 2);
        if (capture.width() > 0 && capture.height() > 0) {
            // A fresh picture of the area is tried first, with the frozen one as the fallback.
            QImage picture = LearnLegacyUtil::screenShotByFrame(capture.translated(m_screenFrame.topLeft()));
            if (picture.isNull())
                picture = cutFromFrozen(capture);
            if (!picture.isNull())
                m_cropImage = picture;
        }
        // The toolbar's right edge sits at the release point, 4 below it, but is kept on the
        // screen: x = 50 gives 0 instead of −55, and y = 890 on a screen 900 high gives 874
        // instead of 894.
        m_toolbar->setGeometry(QRectF(std::max(p.x() - kToolbarWidth, 0.0), std::min(p.y() + 4, H - kToolbarHeight),
                                      kToolbarWidth, kToolbarHeight)
                                   .toRect());
    } else {
        const QRectF f = m_appWindowFrame;
        // The frame is empty if no window was ever under the pointer; there is then no picture,
        // and the toolbar goes to the top left.
        if (!f.isEmpty()) {
            QImage picture = LearnLegacyUtil::screenShotById(m_windowId, f.translated(m_screenFrame.topLeft()));
            if (picture.isNull())
                picture = cutFromFrozen(f); // no picture of its own: the frozen picture holds what showed
            if (!picture.isNull()) {
                m_cropImage = picture;
                // Shows the picked window's picture above the crop view but below the toolbar.
                auto *view = new NSImageView(this);
                view->setObjectName(QStringLiteral("pickedWindow"));
                view->setGeometry(f.toRect());
                view->setImage(QPixmap::fromImage(picture));
                view->stackUnder(m_toolbar);
                view->show();
                m_pickedView = view;
            }
        }
        m_toolbar->setGeometry(QRectF(std::max(f.right() - kToolbarWidth, 0.0),
                                      std::min(f.bottom() + 4, H - kToolbarHeight), kToolbarWidth, kToolbarHeight)
                                   .toRect());
    }
    m_toolbar->show();
    m_toolbar->raise();
    m_cropView->update();
}

void LearnCropController::saveEvent()
{
    // Copied before closing, which schedules this object for deletion. The save answer comes later
    // still, so its handler holds the picture and not `this`.
    const std::optional<QImage> picture = m_cropImage;
    close();
    if (!picture)
        return;
    SaveChooser chooser = saveChooser() ? saveChooser() : SaveChooser(defaultSaveChooser);
    chooser(QStringLiteral("Untitled.png"), [picture](const QString &path) {
        if (!path.isEmpty())
            writePng(*picture, path);
    });
}

void LearnCropController::cancelEvent()
{
    close();
}

void LearnCropController::okEvent()
{
    const std::optional<QImage> picture = m_cropImage;
    // Taken before closing and asked again afterwards, so a delegate that is gone by then is
    // skipped; the clipboard has the picture either way.
    WeakDelegate<LearnCropImageDelegate> receiver = m_delegate;
    close();
    if (!picture)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setImage(*picture);
    if (LearnCropImageDelegate *delegate = receiver.get())
        delegate->imageCroped(*picture);
}

void LearnCropController::escape()
{
    m_toolbar->hide();
    close();
}

bool LearnCropController::eventFilter(QObject *watched, QEvent *event)
{
    // The key is swallowed, so no other widget of the application sees it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isVisible()) {
        escape();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LearnCropController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture is scaled to the window's size, whatever its pixel count.
    if (!m_frozen.isNull())
        painter.drawImage(QRectF(rect()), m_frozen);
    else
        painter.fillRect(rect(), Qt::black);
}

void LearnCropController::closeEvent(QCloseEvent *event)
{
    finish();
    QWidget::closeEvent(event);
}

void LearnCropController::restoreCursor()
{
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
}

void LearnCropController::finish()
{
    // Runs on close and again in the destructor, which also covers a window destroyed without
    // being closed. The flags make a second run do nothing.
    restoreCursor();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}
