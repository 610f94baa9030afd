#pragma once
// A temporary program root and home for the BLE tool's presenter: the
// default quick-command file in dependences/, an empty console log, a
// device store of the test's own and the modal helper answering boxes.

#include "ble_program_root.h"
#include "modal_helper.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "models/ble_model.h"
#include "models/ble_scan/ble_device_storage.h"
#include "presenters/ble_presenter.h"
#include "utils/singleton.h"
#include "views/ble_view.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

#include <gtest/gtest.h>

namespace tessara::test {

class PresenterRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        cmd_file = lay_out_ble_root(root.path());
        ASSERT_FALSE(cmd_file.isEmpty());
        qputenv("TESSARA_ROOT", root.path().toUtf8());
        qputenv("HOME", root.path().toUtf8());
        singleton<Message>().clear();
    }
    void TearDown() override
    {
        if (presenter && presenter->model()->get_api()) {
            presenter->model()->get_api()->close();
        }
        presenter.reset();
    }
    void make(SerialPipeline* pipeline = nullptr)
    {
        presenter =
            std::make_unique<BLEPresenter>(std::make_shared<BLEDeviceStorage>(root.filePath("ble.db")), pipeline);
    }
    QString console() const { return presenter->view()->get_interaction_textedit()->toPlainText(); }

    QTemporaryDir root;
    QString cmd_file;
    std::unique_ptr<BLEPresenter> presenter;
    tessara::testing::ModalHelper modal_helper;
};

}  // namespace tessara::test
