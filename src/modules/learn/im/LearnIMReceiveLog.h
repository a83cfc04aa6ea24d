#pragma once
// Keeps the log lines of received classroom messages bounded, so that no member can push the
// teacher's earlier logs out of the log folder: a message's text is cut at kMaxTextBytes (its full
// length noted), and beyond kLinesPerSecond lines a second from one sender the lines are counted
// instead of written, one summary line a second saying how many.
//
//   if (receiveLog.admit(userId))
//       logInfo(QStringLiteral("onMessageChannelReceive: ") + userId + ": " + LearnIMReceiveLog::clip(text));

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class LearnIMReceiveLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxTextBytes = 4096;
    static constexpr int kLinesPerSecond = 50;
    static constexpr int64_t kWindowMs = 1000;

    explicit LearnIMReceiveLog(QObject *parent = nullptr);

    // The text whole when its UTF-8 form fits in kMaxTextBytes; else its first characters that fit,
    // then "… (<n> characters)".
    static QString clip(const QString &text);
    static QString clip(QStringView text);

    // Whether a line for `sender` may be written now; a line that may not is counted for the
    // sender's summary.
    bool admit(const QString &sender);
    // Writes the summary of every sender whose second has ended with lines not written (also
    // done by a timer once a second while any are pending).
    void writeSummaries();

    // Tests: milliseconds of a monotonic clock.
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    struct Window
    {
        int64_t start = 0;
        int written = 0;
        int notWritten = 0;
    };
    void summarise(const QString &sender, Window &window);

    std::function<int64_t()> m_clock;
    QHash<QString, Window> m_windows;
    QTimer m_summaryTimer;
};
