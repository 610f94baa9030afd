#include "presenters/home_presenter.h"

#include "common/console/message.h"
#include "cores/errors.h"
#include "cores/paths.h"
#include "models/home/refresh_profiles_and_power_thread.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "utils/qt_utils.h"
#include "utils/singleton.h"
#include "views/home_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"
#include "widgets/quick_command_file.h"
#include "widgets/search_blue_table.h"
#include "widgets/search_le_blue_table.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

namespace tessara {
namespace {

const QString kClassicTabMessage =
    QStringLiteral("There is currently a Bluetooth device connected. Please disconnect before switching modes.");
const QString kStopClassicSearchMessage =
    QStringLiteral("Please stop searching for Bluetooth devices before switching to LE mode.");
const QString kStopLESearchMessage =
    QStringLiteral("Please stop searching for LE Bluetooth devices before switching to classic mode.");
const QString kNoEquipmentConnectErrorMessage = QStringLiteral("Please select a COM port first.");

}  // namespace

HomePresenter::HomePresenter(SerialPipeline& pipeline, QObject* parent)
    : QObject(parent), _current_json_file_path(paths::DEAFULE_CMD_FILE())
{
    _view = std::make_unique<HomeView>();
    _model = std::make_unique<HomeModel>(pipeline);
    _message_widget = &MessageWidget::instance();
    _message = &singleton<Message>();

    _message->add_message(QStringLiteral("System Start, Waiting for command"), DisplayModeEnum::Codes,
                          DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    _setup();
    _connect_signal();
    _fresh_interaction_textedit();
}

HomePresenter::~HomePresenter()
{
    shutdown();
}

// ---------------------------------------------------------------- set-up and wiring

void HomePresenter::_setup()
{
    // No error handling: a missing or malformed default file fails the window.
    _view->get_quick_cmd_table()->loads(QuickCommandFile::read(paths::DEAFULE_CMD_FILE()));
}

void HomePresenter::_connect_signal()
{
    auto& bus = NormalWidgetSignalBus::instance();
    HomeView* v = _view.get();
    connect(&bus, &NormalWidgetSignalBus::is_running_signal, v, &HomeView::set_running_status);

    // Dongle choice and tabs.
    connect(v->get_enc_tool_action(), &QAction::triggered, this, [this] { _show_enc(); });
    connect(v->get_blue_connect_tab(), &QTabWidget::currentChanged, this, &HomePresenter::_on_blue_tab_changed);
    connect(v->get_sn_refresh_btn(), &QPushButton::clicked, this, [this] { _get_all_sn(); });
    connect(v->get_sn_select_cb(), &QComboBox::currentTextChanged, this, &HomePresenter::_connect_to_equipment);

    // Search and connection.
    connect(v->get_search_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_blue);
    connect(v->get_search_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_le_blue);
    connect(v->get_quick_search_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_blue_quickly);
    connect(v->get_quick_search_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_le_blue_quickly);
    // Emitted on the search workers' threads: queued to this object.
    connect(_model.get(), &HomeModel::blue_found_signal, this, &HomePresenter::_blue_found);
    connect(_model.get(), &HomeModel::le_blue_found_signal, this, &HomePresenter::_le_blue_found);
    connect(v->get_reset_connect_blue_btn(), &QPushButton::clicked, this, [this] { _reset_blue(); });
    connect(v->get_reset_connect_le_blue_btn(), &QPushButton::clicked, this, [this] { _reset_le_blue(); });
    connect(v->get_connect_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_connect_to_blue);
    connect(v->get_connect_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_connect_to_le_blue);
    connect(v->get_spp_connect_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_spp_connect_to_blue);
    connect(v->get_spp_connect_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_spp_connect_to_le_blue);
    connect(v->get_search_blue_table(), &QTableWidget::clicked, this, [this] { _blue_found_table_clicked(); });

    // Every received line: AVRCP counters, idle check, console, sample rate.
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_avrcp_message_received);
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_idle_message_received);
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this,
            &HomePresenter::_receive_text_to_interaction_textedit);
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_samplerate_received);

    // Console lines typed, sent by other windows and told by the system.
    const auto send_typed = [this] {
        _send_text_to_interaction_textedit(_view->get_interaction_lineedit()->text(),
                                           _view->get_send_cmd_mode_btn()->get_current_mode());
    };
    connect(v->get_interaction_lineedit(), &QLineEdit::returnPressed, this, send_typed);
    connect(v->get_interaction_send_btn(), &QPushButton::clicked, this, send_typed);
    connect(&bus, &NormalWidgetSignalBus::send_msg_signal, this, &HomePresenter::_send_text_to_interaction_textedit);
    connect(&bus, &NormalWidgetSignalBus::system_msg_signal, this,
            &HomePresenter::_system_text_to_interaction_textedit);

    _connect_console_signals();
    _connect_control_signals();
    _connect_refresh_signals();
}

// ---------------------------------------------------------------- properties

QString HomePresenter::blue_mode() const
{
    const int index = _view->get_blue_connect_tab()->currentIndex();
    if (index == 0) {
        return QStringLiteral("classic");
    }
    if (index == 1) {
        return QStringLiteral("le");
    }
    throw InvalidValueError(QStringLiteral("Unknown blue mode index: ") + QString::number(index));
}

std::shared_ptr<ZoltenQAPI> HomePresenter::get_api() const
{
    return _model->get_api();
}

QString HomePresenter::get_current_equipment_version() const
{
    const QString text = _view->get_sn_select_cb()->currentText();
    if (text.isEmpty() || text == HomeView::DefaultSNSelectCBValue) {
        return {};
    }
    return text.section(QLatin1Char('@'), 0, 0);
}

bool HomePresenter::is_equipment_connected() const
{
    return _view->get_sn_select_cb()->currentText() != HomeView::DefaultSNSelectCBValue;
}

bool HomePresenter::is_blue_connected() const
{
    return (_view->get_connect_blue_btn()->isChecked() || _view->get_connect_le_blue_btn()->isChecked()) &&
           has_current_blue();
}

QString HomePresenter::current_blue_address() const
{
    if (const auto* blue = std::get_if<BlueVO>(&_current_blue)) {
        return blue->device_address();
    }
    if (const auto* le = std::get_if<LEBlueVO>(&_current_blue)) {
        return le->device_address();
    }
    return {};
}

QString HomePresenter::current_blue_name() const
{
    if (const auto* blue = std::get_if<BlueVO>(&_current_blue)) {
        return blue->blue_name();
    }
    if (const auto* le = std::get_if<LEBlueVO>(&_current_blue)) {
        return le->blue_name();
    }
    return {};
}

// ---------------------------------------------------------------- workers

void HomePresenter::_keep_worker(QThread* thread)
{
    _workers.removeAll(nullptr);
    _workers.append(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void HomePresenter::_keep_future(const std::shared_ptr<tavrelle::Tavrelle>& future)
{
    _futures.removeIf([](const auto& kept) { return kept->done() || kept->cancelled(); });
    _futures.append(future);
}

void HomePresenter::shutdown()
{
    if (_shut_down) {
        return;
    }
    _shut_down = true;
}

// ---------------------------------------------------------------- dongle choice

void HomePresenter::_get_all_sn() {}

void HomePresenter::_all_sn_found(const QList<ProbedDongle>& /*found*/) {}

void HomePresenter::_connect_to_equipment(const QString& /*text*/) {}

void HomePresenter::_start_partial_refresh() {}

void HomePresenter::_on_blue_tab_changed(int /*index*/) {}

void HomePresenter::_show_enc()
{
    TLOG_DEBUG("ENC Tool");
}

// ---------------------------------------------------------------- search and connection

void HomePresenter::_search_blue(bool /*enable*/) {}
void HomePresenter::_search_le_blue(bool /*enable*/) {}
void HomePresenter::_search_blue_quickly(bool /*enable*/) {}
void HomePresenter::_search_le_blue_quickly(bool /*enable*/) {}
void HomePresenter::_blue_found(const QList<BlueVO>& /*devices*/) {}
void HomePresenter::_le_blue_found(const QList<LEBlueVO>& /*devices*/) {}
void HomePresenter::_blue_found_table_clicked() {}
void HomePresenter::_connect_to_blue(bool /*enable*/) {}
void HomePresenter::_connect_to_le_blue(bool /*enable*/) {}
void HomePresenter::_spp_connect_to_blue(bool /*enable*/) {}
void HomePresenter::_spp_connect_to_le_blue(bool /*enable*/) {}
void HomePresenter::_reset_blue() {}
void HomePresenter::_reset_le_blue() {}
void HomePresenter::disconnet_blue() {}
void HomePresenter::_idle_message_received(const QString& /*text*/, DisplayModeEnum /*mode*/) {}

HomePresenter::CurrentBlue HomePresenter::_selected_blue_of_tab(bool /*le*/) const
{
    return {};
}
void HomePresenter::_show_current_blue_fields() {}
void HomePresenter::_disable_connection_controls() {}
void HomePresenter::_stop_search_notice() {}

// ---------------------------------------------------------------- console lines

void HomePresenter::_send_text_to_interaction_textedit(const QString& /*text*/, DisplayModeEnum /*mode*/) {}
void HomePresenter::_receive_text_to_interaction_textedit(const QString& /*text*/, DisplayModeEnum /*mode*/) {}
void HomePresenter::_system_text_to_interaction_textedit(const QString& /*text*/) {}
void HomePresenter::_fresh_interaction_textedit(bool /*full_refresh*/) {}

}  // namespace tessara
