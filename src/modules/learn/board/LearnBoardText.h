#pragma once
// Text on the board: with the text tool on, a press on a page's layer opens an entry there; the
// next press on that layer outside the entry commits it (the text, broken where the entry broke
// its lines, becomes an item of the layer and is sent for the layer's page); a press on another
// page's layer drops the open entry unsent.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class ClassroomSession;
class LearnGlobalInfo;
class LearnPaintView;
class LearnTextinputView;
class LearnUser;
class QTextDocument;
class QTextEdit;

class LearnBoardText : public QObject
{
    Q_OBJECT
public:
    // One laid-out line of the entry: its characters [start, start + length) in the whole text,
    // a typed line break included, and its height.
    struct Fragment
    {
        qsizetype start = 0;
        qsizetype length = 0;
        double height = 0;
    };
    // The space kept between the entry and the layer's right and bottom edges.
    static constexpr double kEdgeMargin = 10;
    // The size sent for a text: 14 at a page height of 10,000.
    static constexpr double kWireFontScale = 140000.0;

    using Sender = std::function<void(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize,
                                      const QString &text, int64_t color)>;

    // Texts of the given class.
    explicit LearnBoardText(ClassroomSession &session, QObject *parent = nullptr);

    LearnGlobalInfo *globalInfo = nullptr;
    Sender sender;

    // The layer that holds, or last held, the entry; whether an entry is open.
    LearnPaintView *paintview() const { return m_paintview; }
    bool textinputing() const { return m_textinputing; }
    // The open entry, or null.
    LearnTextinputView *entry() const;

    // A press at `point` on `layer` (every press on a layer, whatever tool is on).
    void paintViewClickWithPoint(const QPointF &point, LearnPaintView *layer, bool textinputSelect);
    // Commits the open entry unless the layer's last press lies inside it.
    void handleInputTextView();
    // The whole open entry, if any, takes this colour.
    void setEntryColor(const QColor &color);

    // The entry's lines as laid out at its width.
    static QList<Fragment> lineFragments(const QTextDocument &document, double width);
    // Inserts "\n" where a line ends without one, except after the text's last line.
    static QString breakLines(const QString &text, const QList<Fragment> &fragments);
    // The height of the first line of `text` in the view's font (0 for no text).
    static double textviewFirstlineHeightWithText(const QString &text, QTextEdit *textview);
    // The size sent with a text for a page of this height; none for an unusable height.
    static std::optional<double> wireFontSize(double pdfHeight);

private:
    ClassroomSession &m_session;
    void openEntry(const QPointF &point, LearnPaintView *layer);

    QPointer<LearnPaintView> m_paintview;
    bool m_textinputing = false;
};
