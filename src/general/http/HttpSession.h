#pragma once
// What the HTTP layer needs from the layers above it (the signed-in teacher, the classroom user,
// the signed-out alert, the logger's files) and from the machine. The application shell fills the
// hooks at start-up; tests set their own. An unset hook reads as "nothing there".

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

struct HttpSession
{
    static HttpSession &shared();

    // UserProfile.shared.id: the signed-in teacher's id, absent when nobody is signed in.
    std::function<std::optional<QString>()> signedInTeacherId;

    // Shows the signed-out alert with `message` and one button `okTitle` and returns at once (no
    // loop of its own); calls `dismissed` once it is closed: true for the button, false for the
    // close box.
    std::function<void(const QString &message, const QString &okTitle, std::function<void(bool ok)> dismissed)>
        showSignedOutAlert;
    // LogoutManager.shared.logout(): signs the teacher out.
    std::function<void()> signOut;

    // The classroom user (LearnUser.instance): signalling id, class id and teacher id.
    std::function<QString()> learnIMUserId;
    std::function<QString()> classId;
    std::function<QString()> teacherId;
    // Whether the signalling kit in use is the Tencent kit (never, today).
    std::function<bool()> usesTencentSDK;

    // The logger: the folder of the rolling files, the files (newest first) and the file being
    // written now, which the log upload never deletes.
    std::function<QString()> logsDirectory;
    std::function<QStringList()> sortedLogFilePaths;
    std::function<QString()> currentLogFilePath;

    // The machine's id for "Device-ID" (absent when unreadable), the app and system versions.
    std::function<std::optional<QString>()> platformUUID;
    std::function<QString()> appVersion;
    std::function<QString()> osVersion;

    // The clock and time zone of the timetable's "date".
    std::function<QDateTime()> now;
    std::function<QTimeZone()> timeZone;

    // Helpers that fall back to the defaults when a hook is unset.
    std::optional<QString> teacherId_() const;
    QString deviceId() const; // platform UUID or "untitled"
    QString appVersion_() const;
    QString osVersion_() const;
    QDateTime now_() const;
    QTimeZone timeZone_() const;

    // Sets every hook back to its default (tests).
    void reset();

private:
    HttpSession();
};
