#pragma once
// The integer codes that requesters compare results with, grouped by the request they belong to.
// -999 and -1009 are transport codes (cancelled, offline); the others are envelope "errorCode"s.

namespace HttpErrorCode {

namespace Login {
constexpr int unknown = -1;
constexpr int success = 200;
constexpr int methodNotAllowed = 405;
constexpr int cancelled = -999;
constexpr int notConnected = -1009;
constexpr int unauthorized = 401;
constexpr int accountNotFound = 404;
constexpr int wrongPassword = 410;
constexpr int serverError = 500;
constexpr int notImplemented = 501;
} // namespace Login

namespace Version {
constexpr int notFound = 404;
} // namespace Version

namespace StudentSchedule {
constexpr int notFound = 404;
} // namespace StudentSchedule

namespace Schedule {
constexpr int notFound = 404;
} // namespace Schedule

namespace StudentLesson {
constexpr int gone = 410;
} // namespace StudentLesson

// Transport codes of our own HTTP client, in the same numbering as the cancelled and offline codes.
namespace Transport {
constexpr int cancelled = -999;
constexpr int badURL = -1000;
constexpr int timedOut = -1001;
constexpr int unsupportedURL = -1002;
constexpr int cannotFindHost = -1003;
constexpr int cannotConnectToHost = -1004;
constexpr int connectionLost = -1005;
constexpr int notConnected = -1009;
constexpr int badServerResponse = -1011;
constexpr int cannotParseResponse = -1017;
constexpr int cannotWriteFile = -3003;
constexpr int secureConnectionFailed = -1200;
} // namespace Transport

} // namespace HttpErrorCode
