// The analysis table: its columns, cell texts and row replacement.
#include "components/audio_info_table.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <limits>

namespace tessara::test {
namespace {

QStringList row_texts(const AudioInfoTable& table, int row)
{
    QStringList texts;
    for (int c = 0; c < table.columnCount(); ++c) {
        texts << (table.item(row, c) ? table.item(row, c)->text() : QStringLiteral("<none>"));
    }
    return texts;
}

TEST(AudioInfoTableTest, HasTheFourColumnsAndNoEditing)
{
    AudioInfoTable table;
    // Stops the test on a wrong count, because the loop dereferences a header item for each of the
    // four columns.
    ASSERT_EQ(table.columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table.horizontalHeaderItem(c)->text(), AudioInfoTable::HEADERS.at(c));
    }
    EXPECT_EQ(AudioInfoTable::HEADERS, QStringList({"Frequency", "THD(%)", "THD+N(%)", "RMS_Signal"}));
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table.alternatingRowColors());
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(table.horizontalHeader()->stretchLastSection());
}

TEST(AudioInfoTableTest, CellsAreTheShortestRoundTripTextsInColumnOrder)
{
    AudioInfoTable table;
    table.add_row(AnalysisResult(1000.0, 0.0001, 1e-05, 0.7071067811865476));
    table.add_row(AnalysisResult(997.5, 1.5e16, std::numeric_limits<double>::quiet_NaN(), 0.0));
    ASSERT_EQ(table.rowCount(), 2);
    // Whole numbers keep their ".0", and exponent form starts between 0.0001 and 1e-05.
    EXPECT_EQ(row_texts(table, 0), QStringList({"1000.0", "0.0001", "1e-05", "0.7071067811865476"}));
    EXPECT_EQ(row_texts(table, 1), QStringList({"997.5", "1.5e+16", "nan", "0.0"}));
}

TEST(AudioInfoTableTest, SetDataReplacesEveryRow)
{
    AudioInfoTable table;
    table.setRowCount(2);  // as the form starts
    // The two blank rows must go: three results give 3 rows, not 5.
    table.set_data({AnalysisResult(1, 2, 3, 4), AnalysisResult(5, 6, 7, 8), AnalysisResult(9, 10, 11, 12)});
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(row_texts(table, 2), QStringList({"9.0", "10.0", "11.0", "12.0"}));
    // Sections count from 0 but labels from 1, so section 2 reads "3".
    EXPECT_EQ(table.model()->headerData(2, Qt::Vertical).toString(), "3");

    // Emptying drops the rows only; QTableWidget::clear() would take the header items too.
    table.set_data({});
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 4);
    EXPECT_EQ(table.horizontalHeaderItem(3)->text(), "RMS_Signal");
}

}  // namespace
}  // namespace tessara::test
