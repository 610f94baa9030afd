#pragma once
// The settings window's presenter: owns its view and model.  The shell wires
// the window's one option to the main window.

#include <QObject>

#include <memory>

namespace tessara {

class SettingsModel;
class SettingsView;

class SettingsPresenter : public QObject {
    Q_OBJECT
public:
    explicit SettingsPresenter(QObject* parent = nullptr);
    ~SettingsPresenter() override;

    SettingsView* view() const { return _view.get(); }
    SettingsModel* model() const { return _model.get(); }

private:
    std::unique_ptr<SettingsView> _view;
    std::unique_ptr<SettingsModel> _model;
};

}  // namespace tessara
