/*
 * Runs just the shared profile steps on a thread of its own, with the same frame and time-out
 * handling as the full refresh.
 */
#include "models/home/refresh_profiles_and_power_thread.h"

#include "models/home/refresh_step_runner.h"

namespace tessara {

RefreshProfilesAndPowerThread::RefreshProfilesAndPowerThread(HomeModel* model, int step_timeout_msec, QObject* parent)
    : QThread(parent), model_(model), step_timeout_(step_timeout_msec)
{}

RefreshProfilesAndPowerThread::~RefreshProfilesAndPowerThread()
{
    // The steps use this object's members, so it must outlive them.
    wait();
}

void RefreshProfilesAndPowerThread::run()
{
    run_refresh_runner(this, "刷新协议信息出错", [this] {
        const auto status = [this](int step) {
            emit status_message_signal(refresh_step::status_text(step, 5, QStringLiteral("Refreshing profiles...")));
        };
        // Counting from 0 gives "(00/05)" to "(04/05)".
        run_profile_steps(this, model_, step_timeout_, status, 0);
    });
}

}  // namespace tessara
