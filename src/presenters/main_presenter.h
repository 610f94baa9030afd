#pragma once
// The shell of the program: makes the long-lived windows and titles the main
// window.

#include <memory>

namespace tessara {

class HomeView;
class MessageWidget;

class MainPresenter {
public:
    /// Makes the message-dialog service first, then the windows.  An error
    /// raised while they are made passes to the caller.
    MainPresenter();
    ~MainPresenter();
    MainPresenter(const MainPresenter&) = delete;
    MainPresenter& operator=(const MainPresenter&) = delete;

    /// Shows the main window only.
    void show();

    HomeView* main_window() const { return main_window_.get(); }

private:
    MessageWidget* message_widget_ = nullptr;
    // Made here until the main window presenter, which owns the view, lands.
    std::unique_ptr<HomeView> main_window_;
};

}  // namespace tessara
