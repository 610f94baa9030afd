// The database exports: the argument check (null, then unreadable texts),
// then the body.

#include "brennock.h"
#include "core/export_guard.h"
#include "core/production_database.h"

using namespace brennock;

// Passes each database call to its body function once the arguments hold up. Every export runs its
// work inside GuardedExport with code::kFailed as the failure code, tests the required pointers
// for null first, then tests the input texts, and only then calls the body. The order decides
// which refusal a caller gets when a call has both a null and an unreadable text. Pointers that
// only receive results are left out of the text test.
BRENNOCK_API int UploadFile(const char* pCharDeviceType, const char* pCharVersion, const char* pCharFilePath,
                            const char* pCharVersionInfo, const char* pFileMD5)
{
    return GuardedExport(code::kFailed, [&] {
        if (pCharDeviceType == nullptr || pCharVersion == nullptr || pCharFilePath == nullptr ||
            pCharVersionInfo == nullptr || pFileMD5 == nullptr) {
            return RefuseNullDatabaseArgument();
        }
        if (!ReadableTexts({pCharDeviceType, pCharVersion, pCharFilePath, pCharVersionInfo, pFileMD5})) {
            return RefuseUnreadableDatabaseText();
        }
        return UploadFileBody(pCharDeviceType, pCharVersion, pCharFilePath, pCharVersionInfo, pFileMD5);
    });
}

BRENNOCK_API int DownloadFile(const char* pCharSN, const char* pCharVersion, const char* pCharSaveDir,
                              char* pCharOutPath)
{
    return GuardedExport(code::kFailed, [&] {
        // pCharOutPath must not be null, but it is missing from the text test below because it is
        // a buffer to be filled and may hold anything on entry.
        if (pCharSN == nullptr || pCharVersion == nullptr || pCharSaveDir == nullptr || pCharOutPath == nullptr) {
            return RefuseNullDatabaseArgument();
        }
        if (!ReadableTexts({pCharSN, pCharVersion, pCharSaveDir})) return RefuseUnreadableDatabaseText();
        return DownloadFileBody(pCharSN, pCharVersion, pCharSaveDir, pCharOutPath);
    });
}

BRENNOCK_API int DeleteRecord(const char* pCharDeviceType, const char* pCharVersion)
{
    return GuardedExport(code::kFailed, [&] {
        // Both values are required: a null here is refused and does not act as a wildcard for the
        // body.
        if (pCharDeviceType == nullptr || pCharVersion == nullptr) return RefuseNullDatabaseArgument();
        if (!ReadableTexts({pCharDeviceType, pCharVersion})) return RefuseUnreadableDatabaseText();
        return DeleteRecordBody(pCharDeviceType, pCharVersion);
    });
}

BRENNOCK_API int QueryFileBySN(const char* pCharSN, char** ppVersion, char** ppVersionInfo, char** ppFileMD5,
                               char* pCharModel, int* pCount)
{
    return GuardedExport(code::kFailed, [&] {
        // Only pCharSN is checked here. The five output pointers go to the body exactly as given,
        // null or not, so handling them is the body's part.
        if (pCharSN == nullptr) return RefuseNullDatabaseArgument();
        if (!ReadableTexts({pCharSN})) return RefuseUnreadableDatabaseText();
        return QueryFileBySNBody(pCharSN, ppVersion, ppVersionInfo, ppFileMD5, pCharModel, pCount);
    });
}

BRENNOCK_API int UploadUserInfo(const char* pCharDeviceSN, const char* pCharUserInfo, const char* pCharRecord)
{
    return GuardedExport(code::kFailed, [&] {
        // pCharRecord is left out of this test on purpose, since it is optional; the body can
        // therefore receive a null for it.
        if (pCharDeviceSN == nullptr || pCharUserInfo == nullptr) return RefuseNullDatabaseArgument();
        // The history entry may be null; when given, it must be readable too.
        if (!ReadableTexts({pCharDeviceSN, pCharUserInfo, pCharRecord})) return RefuseUnreadableDatabaseText();
        return UploadUserInfoBody(pCharDeviceSN, pCharUserInfo, pCharRecord);
    });
}

BRENNOCK_API int CheckUserInfo(const char* pCharUserName, const char* pCharPassword)
{
    return GuardedExport(code::kFailed, [&] {
        // Both texts must be present before the body is asked, so a null name or password gives
        // the null refusal and not a failed check.
        if (pCharUserName == nullptr || pCharPassword == nullptr) return RefuseNullDatabaseArgument();
        if (!ReadableTexts({pCharUserName, pCharPassword})) return RefuseUnreadableDatabaseText();
        return CheckUserInfoBody(pCharUserName, pCharPassword);
    });
}
