/*
 * Makes and destroys the settings view and model here, where their types are complete, as
 * unique_ptr requires for deletion.
 */
#include "presenters/settings_presenter.h"

#include "models/settings_model.h"
#include "views/settings_view.h"

namespace tessara {

SettingsPresenter::SettingsPresenter(QObject* parent)
    : QObject(parent), _view(std::make_unique<SettingsView>()), _model(std::make_unique<SettingsModel>())
{}

SettingsPresenter::~SettingsPresenter() = default;

}  // namespace tessara
