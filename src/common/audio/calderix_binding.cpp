/*
 * Opens the device library with the dynamic loader, fills a set of function pointers and turns
 * negative return codes into logged messages. Construction fails unless each required function is
 * found, so those pointers can be called without a test on any finished object. The two optional
 * ones, WaitAODone and ParseErrCode, may be null and must be tested first.
 */
#include "common/audio/calderix_binding.h"

#include "cores/paths.h"
#include "utils/logger.h"
#include "utils/py_format.h"

#include <QFile>
#include <QStringDecoder>

#include <cstring>

#include <dlfcn.h>

namespace tessara {

namespace {

QString last_loader_error(const QString& fallback)
{
    // Reading the loader's message also clears it, so it can be fetched only once per failure.
    const char* text = ::dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : fallback;
}

template <typename Function>
void resolve(void* handle, const char* name, Function& target, bool required)
{
    ::dlerror();
    // The pending error was cleared just before, so a message read after a null result belongs to
    // this lookup. The cast is unchecked: a signature that differs from the header goes unnoticed
    // here.
    target = reinterpret_cast<Function>(::dlsym(handle, name));
    if (target == nullptr && required) {
        throw LibraryLoadError(last_loader_error(QString::fromUtf8(name)));
    }
}

}  // namespace

QString decode_gbk_dropping_invalid(const char* text)
{
    // The text must be non-null and end in a zero byte, since its length is measured with strlen.
    QStringDecoder decoder("GBK");
    QString decoded = decoder.decode(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
    decoded.remove(QChar::ReplacementCharacter);
    return decoded;
}

CalderixBinding::CalderixBinding(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    ::dlerror();
    // RTLD_NOW binds all symbols at load, so an unmet dependency fails here and not in the middle
    // of a device call. RTLD_LOCAL keeps the library's names from resolving symbols in libraries
    // loaded later.
    handle_ = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw LibraryLoadError(last_loader_error(path));
    }
    // From here the library stays mapped, also when a function is missing:
    // it is never unloaded, as the program relies on its tables living on.
    resolve(handle_, "GetUsbDeviceCount", GetUsbDeviceCount, true);
    resolve(handle_, "GetUsbDeviceName", GetUsbDeviceName, true);
    resolve(handle_, "Create_AO_Channel", Create_AO_Channel, true);
    resolve(handle_, "AO_Channels", AO_Channels, true);
    resolve(handle_, "Create_AI_Channel", Create_AI_Channel, true);
    resolve(handle_, "AI_Channels", AI_Channels, true);
    resolve(handle_, "DAQ_Timing", DAQ_Timing, true);
    resolve(handle_, "StartAO", StartAO, true);
    resolve(handle_, "WriteDoubleData", WriteDoubleData, true);
    resolve(handle_, "StopAO", StopAO, true);
    resolve(handle_, "WaitAODone", WaitAODone, false);
    resolve(handle_, "StartAI", StartAI, true);
    resolve(handle_, "ReadDoubleData", ReadDoubleData, true);
    resolve(handle_, "StopAI", StopAI, true);
    resolve(handle_, "ParseErrCode", ParseErrCode, false);
}

QString CalderixBinding::dll_path()
{
    return paths::WAV_DLL_FILE();
}

QString CalderixBinding::error_text(int language, int code) const
{
    // The text may live in a buffer of this thread until its next library
    // call: decode it at once.
    const char* text = ParseErrCode != nullptr ? ParseErrCode(language, code) : nullptr;
    // Covers both a library without ParseErrCode and a code for which it returns no text.
    if (text == nullptr) {
        return QStringLiteral("未知错误码: ") + py::str(code);
    }
    return decode_gbk_dropping_invalid(text);
}

bool CalderixBinding::check_error(int result, const QString& check_name, int device_id, bool log_success,
                                  QString* error_line) const
{
    // Positive results count as success too, so a call may return a count or other value.
    if (result >= 0) {
        if (log_success) {
            TLOG_DEBUG("++ OK: {} 成功执行, 返回码: {}", check_name, py::str(result));
        }
        return true;
    }
    // All three values go into one arg call, which substitutes in a single pass. A percent sign
    // followed by a digit in the library's text is therefore not taken for a placeholder.
    const QString line = QStringLiteral("!! ERROR in %1: 返回码 [%2], 错误信息: %3")
                             .arg(check_name, py::str(result), error_text(device_id, result));
    TLOG_ERROR("{}", line);
    // Written only on failure; after a success the caller's string keeps its old content.
    if (error_line != nullptr) {
        *error_line = line;
    }
    return false;
}

}  // namespace tessara
