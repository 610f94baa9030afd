/*
 * Reads a dongle's general settings one after another on a worker thread and hands them over as
 * one record. Each read goes through the shared ConnectSettingModel and fills an optional field
 * only when it gave a value. The atomic stop flag is the only thing other threads change during a
 * run. Only a completed run emits the record and then is_running(false); a stopped or failed one
 * emits neither.
 */
#include "models/get_general_set_thread.h"

#include "models/connect_setting_model.h"
#include "utils/logger.h"

#include <utility>

namespace tessara {

bool GeneralSetDict::any_present() const
{
    // Zero counts as a value: a volume of 0 makes the record present, while -1 and an unset field
    // do not.
    const auto text = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
    const auto number = [](const auto& n) { return n && *n != -1; };
    return number(vol) || number(avrcp_version) || text(search_class_of_device) || a2dp_profile_status.has_value() ||
           hfp_profile_status.has_value() || avrcp_profile_status.has_value() || number(avrcp_connection_delay) ||
           text(mode);
}

GetGeneralSetThread::GetGeneralSetThread(ZoltenQAPI* api, std::shared_ptr<ConnectSettingModel> model, QObject* parent)
    : QThread(parent), api_(api), model_(std::move(model))
{
    // Registers the record type so that general_set_signal can carry it from the worker thread to
    // a receiver in another thread through a queued connection.
    qRegisterMetaType<tessara::GeneralSetDict>();
}

void GetGeneralSetThread::run()
{
    emit is_running(true);
    GeneralSetDict record;
    try {
        // Joins the stop check to the progress text, so a step is announced only when its read is
        // about to start.
        const auto step = [this](const char* text) {
            if (stop_.load()) {
                return false;
            }
            emit progress_signal(QString::fromUtf8(text));
            return true;
        };
        if (!step("Reading AVRCP version...")) {
            return;
        }
        const double version = model_->get_avrcp_version();
        TLOG_DEBUG("读取AVRCP版本: {}", version);
        // -1 is the model's mark for an unreadable version, so it is turned into an empty field
        // here.
        if (version != -1) {
            record.avrcp_version = version;
        }
        if (!step("Reading device class...")) {
            return;
        }
        const QString cod = model_->get_device_class();
        TLOG_DEBUG("读取设备类别: {}", cod);
        if (!cod.isEmpty()) {
            record.search_class_of_device = cod;
        }
        if (!step("Reading device mode...")) {
            return;
        }
        const QString mode = model_->get_mode();
        TLOG_DEBUG("读取设备模式: {}", mode);
        if (!mode.isEmpty()) {
            record.mode = mode;
        }
        if (!step("Reading profile statuses...")) {
            return;
        }
        for (const char* profile : {"a2dp", "hfp", "avrcp"}) {
            // Three reads share one progress step, so the stop flag is checked again before each
            // of them.
            if (stop_.load()) {
                return;
            }
            const auto status = model_->get_profile_status(QString::fromLatin1(profile));
            TLOG_DEBUG("读取{} Profile状态: {}", profile, status ? (*status ? "enable" : "disable") : "none");
            // Picks the field by the first letters: "a2dp" by 'a' and '2', "hfp" by 'h', and what
            // remains is "avrcp". A profile added to the loop would land in the AVRCP field unless
            // this choice is extended.
            std::optional<bool>& field = profile[0] == 'a' && profile[1] == '2' ? record.a2dp_profile_status
                                         : profile[0] == 'h'                    ? record.hfp_profile_status
                                                                                : record.avrcp_profile_status;
            field = status;
        }
    } catch (const std::exception& e) {
        // The window stays busy until the fetch's time limit gives it back.
        TLOG_ERROR("获取通用设置失败: {}", e.what());
        return;
    }
    // Catches a stop that arrived during the last read, so a window that gave up gets no late
    // record.
    if (stop_.load()) {
        return;
    }
    emit general_set_signal(record);
    emit is_running(false);
}

}  // namespace tessara
