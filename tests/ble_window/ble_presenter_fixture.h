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
#include "models/quick_command_file.h"
#include "presenters/ble_presenter.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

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
        storage = std::make_shared<BLEDeviceStorage>(root.filePath("ble.db"));
        presenter = std::make_unique<BLEPresenter>(storage, pipeline);
    }
    QString console() const { return presenter->view()->get_interaction_textedit()->toPlainText(); }
    /// Whether `path` is the current quick-command file, as the user finds
    /// out: "Save" writes the table there (the file is emptied first, so only
    /// a save into it makes it hold the table; its content is put back after).
    ::testing::AssertionResult is_current_command_file(const QString& path)
    {
        BLEView* v = presenter->view();
        const QList<QuickCommandRecord> held = QuickCommandFile::read(path);
        QuickCommandFile::write(path, {});
        const qsizetype boxes = modal_helper.seen().size();
        modal_helper.arm(tessara::testing::modal::press(QMessageBox::Ok));
        QTest::mouseClick(v->get_quick_cmd_save_btn(), Qt::LeftButton);
        const bool saved = modal_helper.seen().size() == boxes + 1 &&
                           modal_helper.seen().back().text == QStringLiteral("Quick commands saved successfully.");
        const QList<QuickCommandRecord> after = QuickCommandFile::read(path);
        if (!saved || after != v->get_quick_cmd_table()->dumps()) {
            QuickCommandFile::write(path, held);
            return ::testing::AssertionFailure() << "\"Save\" wrote elsewhere";
        }
        QuickCommandFile::write(path, held);
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir root;
    QString cmd_file;
    /// The window's device store (what a scan found).
    std::shared_ptr<BLEDeviceStorage> storage;
    std::unique_ptr<BLEPresenter> presenter;
    tessara::testing::ModalHelper modal_helper;
};

}  // namespace tessara::test
