#pragma once
// Gives every log record its one-line form:
//
//   2026-12-13 07:15:03.045 [I] [LoginViewController.cpp login #120] >>> 开始登录
//
// The date is local time; the letter is the first of E W I D V that the flag holds, else "?".
// One instance is stateless apart from a per-thread date cache, so it may serve several outputs
// on several threads at once.

#include <spdlog/formatter.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <string_view>

struct LogRecord
{
    QDateTime timestamp;
    unsigned flag = 0;
    QString file; // the path as the caller gave it
    std::optional<QString> function;
    unsigned line = 0;
    QString message;
};

class LogFormatter final : public spdlog::formatter
{
public:
    // The line of one record, without its line feed.
    QString format(const LogRecord &record) const;

    // The spdlog face: the line plus a line feed unless the message already ends with one.
    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    static char levelLetter(unsigned flag);
    // Records travel through spdlog by level; each level stands for exactly one letter.
    static spdlog::level::level_enum levelForFlag(unsigned flag);
    static char letterForLevel(spdlog::level::level_enum level);

    static void appendLine(spdlog::memory_buf_t &dest, std::chrono::system_clock::time_point time, char letter,
                           std::string_view file, const char *function, unsigned line, std::string_view message);
};
