#pragma once
// The real-time service's credentials. They come with each deployment, never with the source:
// the first valid value (32 lower-case hexadecimal characters) of, in this order, the environment
// (PEMVO_AGORA_APP_ID, PEMVO_AGORA_APP_CERTIFICATE), the keys file ([LearnKeyCenter] appId,
// appCertificate in <config>/pemvo/keys.ini, or the file PEMVO_KEYS_FILE names) and the build
// configuration (CMake PEMVO_AGORA_APP_ID, PEMVO_AGORA_APP_CERTIFICATE). Empty when none is set.
// The values are never logged.

#include <QString>

#include <optional>

class LearnKeyCenter
{
public:
    LearnKeyCenter() = delete;

    static QString appId();
    static QString appCertificate();

    struct Candidates
    {
        std::optional<QString> environment;
        std::optional<QString> file;
        std::optional<QString> build;
    };
    // The first valid candidate; an invalid one is reported (by `name`, never its value) and skipped.
    static QString choose(const QString &name, const Candidates &candidates);
    static bool isValidKey(const QString &value);
    static QString keysFilePath();
    static Candidates candidatesFor(const char *environmentName, const QString &fileKey, const char *buildValue);
};
