#pragma once
// The analysis table of the WAV test window: one row per analysed channel,
// frequency, THD, THD+N and RMS, each value as the shortest text that reads
// back as the same number.

#include "cores/vo/analysis_result.h"

#include <QStringList>
#include <QTableWidget>

#include <vector>

namespace tessara {

class AudioInfoTable : public QTableWidget {
    Q_OBJECT
public:
    static const QStringList HEADERS;
    static const QString TABLE_STYLE;

    explicit AudioInfoTable(QWidget* parent = nullptr);

    void add_row(const AnalysisResult& result);
    void set_data(const std::vector<AnalysisResult>& results);
    void clear_table();
};

}  // namespace tessara
