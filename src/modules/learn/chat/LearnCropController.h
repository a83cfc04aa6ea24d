#pragma once
// The chat's screenshot tool: a frameless window on top of everything over the primary screen
// that paints a frozen picture of the screen, lets the teacher pick a window by clicking it or
// drag a rectangle, then offers save, cancel and accept. Accepting puts the picture on the
// clipboard and hands it to the delegate. The pointer is hidden until the selection ends, and
// comes back however the window closes.

#include "general/utils/ScreenshotSource.h"
#include "general/utils/WeakDelegate.h"
#include "modules/learn/chat/LearnCropView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LearnHoverBorderImageView;

class LearnCropImageDelegate
{
public:
    virtual ~LearnCropImageDelegate() = default;
    virtual void imageCroped(const QImage &image) = 0;
};

// One on-screen window as listed when the tool opened.
struct LearnWindowInfo
{
    QString applicationName;
    QRectF windowFrame; // global, top-left origin
    qint64 windowID = 0;
    int windowLevel = 0;
    int windowOrder = 0; // 0 for the front-most
};

class LearnCropController : public QWidget, public LearnCropViewDelegate
{
    Q_OBJECT
public:
    // Chooses where to save: calls back with a path, or an empty text when cancelled.
    using SaveChooser = std::function<void(const QString &proposedName, std::function<void(const QString &)>)>;

    // `shiftPressed`: the program's front window `frontWindow` (when given) is left out of the
    // picture and of the window list. The picture is taken here, before the window shows.
    explicit LearnCropController(bool shiftPressed = false, QWidget *frontWindow = nullptr);
    ~LearnCropController() override;

    LearnCropView *cropView() const { return m_cropView; }
    QWidget *toolbar() const { return m_toolbar; }
    LearnHoverBorderImageView *saveButton() const { return m_save; }
    LearnHoverBorderImageView *cancelButton() const { return m_cancel; }
    LearnHoverBorderImageView *okButton() const { return m_ok; }
    QRectF appWindowFrame() const { return m_appWindowFrame; }
    qint64 windowId() const { return m_windowId; }
    qreal screenHeight() const { return m_screenFrame.height(); }
    qreal screeWidth() const { return m_screenFrame.width(); }
    QRectF screenFrame() const { return m_screenFrame; }
    const QList<LearnWindowInfo> &windowInfoList() const { return m_windowInfoList; }
    std::optional<QImage> cropImage() const { return m_cropImage; }
    QImage frozenPicture() const { return m_frozen; }
    bool shiftPressed() const { return m_shiftPressed; }
    qint64 excludedWindow() const { return m_excluded; }
    // The picture of the picked window shown above the mask, once picked.
    QWidget *pickedWindowView() const { return m_pickedView; }
    bool hidesCursor() const { return m_cursorHidden; }

    void setDelegate(LearnCropImageDelegate *delegate) { m_delegate = delegate; }
    static void setSaveChooser(SaveChooser chooser);

    // Shows the window over the primary screen and starts listening for Esc.
    void present();

    // The pointer over the overlay (view coordinates); picks the window under it.
    void mouseMoved(const QPointF &point) override;
    void captureAppScreen(const QPointF &point);
    // The end of the selection.
    void mouseUp(const QPointF &point) override;
    void saveEvent();
    void cancelEvent();
    void okEvent();
    void escape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createToolbar();
    void restoreCursor();
    void finish();
    QImage cutFromFrozen(const QRectF &local) const;

    LearnCropView *m_cropView = nullptr;
    QWidget *m_toolbar = nullptr;
    LearnHoverBorderImageView *m_save = nullptr;
    LearnHoverBorderImageView *m_cancel = nullptr;
    LearnHoverBorderImageView *m_ok = nullptr;
    QPointer<QWidget> m_pickedView;
    QRectF m_appWindowFrame;
    qint64 m_windowId = 0;
    QRectF m_screenFrame;
    QList<LearnWindowInfo> m_windowInfoList;
    std::optional<QImage> m_cropImage;
    QImage m_frozen;
    bool m_shiftPressed = false;
    qint64 m_excluded = 0;
    bool m_cursorHidden = false;
    bool m_filtering = false;
    WeakDelegate<LearnCropImageDelegate> m_delegate;
};
