// The BLE tool's quick commands: a row's send button, and Open, Save and
// Save as of the quick-command file.

#include "presenters/ble_presenter.h"

#include "models/ble_model.h"
#include "models/quick_command_file.h"
#include "presenters/quick_command_dock.h"
#include "views/ble_view.h"

namespace tessara {

void BLEPresenter::_on_quick_table_btn_clicked(const QString& text)
{
    _model->send_command_to_equipment(text);
}

QuickCommandDock BLEPresenter::_quick_command_dock()
{
    return {_message_widget, _view->get_quick_cmd_table(), _view->get_quick_cmd_current_json_file_lb(),
            &_current_json_file_path};
}

void BLEPresenter::_open_quick_cmd_json_btn_clicked()
{
    // Any JSON value loads: one that holds no records ({} or "") empties the table.
    _quick_command_dock().open(&QuickCommandFile::read);
}

void BLEPresenter::_save_quick_cmd_btn_clicked()
{
    _quick_command_dock().save();
}

void BLEPresenter::_save_as_quick_cmd_json_btn_clicked()
{
    _quick_command_dock().save_as();
}

}  // namespace tessara
