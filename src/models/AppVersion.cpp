/*
 * Copies the fields of the update answer and decides whether its version is newer than the running
 * one. The comparison walks both texts in step: where both have an ASCII digit it compares whole
 * digit runs as numbers, elsewhere single characters by code. The first difference decides;
 * without one, the longer remainder wins.
 */
#include "models/AppVersion.h"

#include "general/utils/Dictionary.h"

AppVersion::AppVersion(const std::optional<QJsonObject> &data)
{
    if (!data)
        return;
    const QJsonObject &d = *data;
    lastVersion = Dictionary::string(d, QStringLiteral("LatestVer"));
    forceVersion = Dictionary::string(d, QStringLiteral("ForceVer"));
    noNeedVersion = Dictionary::string(d, QStringLiteral("NoNeedVer"));
    updateLog = Dictionary::string(d, QStringLiteral("UpdateLog"));
    fileSHA1 = Dictionary::string(d, QStringLiteral("FileSHA1"));
    downLoadMainUrl = Dictionary::string(d, QStringLiteral("DownLoadMainUrl"));
    downLoadBackupUrl = Dictionary::string(d, QStringLiteral("DownLoadBackupUrl"));
    type = Dictionary::string(d, QStringLiteral("type"));
    status = Dictionary::string(d, QStringLiteral("status"));
    md5 = Dictionary::string(d, QStringLiteral("FileMd5"));
}

bool AppVersion::hasNewerVersion(const QString &runningVersion) const
{
    // With no version in the answer, nothing counts as newer.
    return lastVersion && compareNumerically(*lastVersion, runningVersion) > 0;
}

int AppVersion::compareNumerically(const QString &left, const QString &right)
{
    const qsizetype leftSize = left.size();
    const qsizetype rightSize = right.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < leftSize && j < rightSize) {
        const QChar a = left.at(i);
        const QChar b = right.at(j);
        // isDigit() also accepts digits of other scripts, so the range check limits number
        // comparison to 0-9.
        if (a.isDigit() && b.isDigit() && a.unicode() < 128 && b.unicode() < 128) {
            // Compare the two digit runs by value: skip leading zeros, then longer is larger,
            // then digit by digit.
            qsizetype iEnd = i;
            while (iEnd < leftSize && left.at(iEnd).unicode() < 128 && left.at(iEnd).isDigit())
                ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < rightSize && right.at(jEnd).unicode() < 128 && right.at(jEnd).isDigit())
                ++jEnd;
            qsizetype iStart = i;
            // Stopping one short of the end keeps the last digit: "007" becomes "7" and "000"
            // becomes "0".
            while (iStart + 1 < iEnd && left.at(iStart) == QLatin1Char('0'))
                ++iStart;
            qsizetype jStart = j;
            while (jStart + 1 < jEnd && right.at(jStart) == QLatin1Char('0'))
                ++jStart;
            const qsizetype leftDigits = iEnd - iStart;
            const qsizetype rightDigits = jEnd - jStart;
            // Without leading zeros, more digits means a larger number, so 10 beats 9. Working on
            // the text avoids overflow for long runs.
            if (leftDigits != rightDigits)
                return leftDigits < rightDigits ? -1 : 1;
            for (qsizetype k = 0; k < leftDigits; ++k) {
                const ushort da = left.at(iStart + k).unicode();
                const ushort db = right.at(jStart + k).unicode();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            // Equal runs may differ in length, as in "1.02" and "1.2", so each index jumps to the
            // end of its own run.
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a != b)
            return a.unicode() < b.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // Leftover text counts as larger, even a zero part: "1.2.0" orders after "1.2".
    if (i < leftSize)
        return 1;
    if (j < rightSize)
        return -1;
    return 0;
}
