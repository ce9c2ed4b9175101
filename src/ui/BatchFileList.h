#pragma once

#include "ui/SheetList.h"
#include "values/JobFile.h"

#include <QList>

#include <optional>

class QLabel;

namespace quorvel {

class AppModel;
class BatchFileRow;

// The files of a batch on the confirmation sheet, one row each: name and size, the remote path,
// both whole, a line of what the file holds, and the duplicate warning of a file that went to a
// destination within 24 hours. One row is selected (the first at the start): a click or the
// arrow keys select another.
class BatchFileList final : public SheetList {
    Q_OBJECT

public:
    BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent = nullptr);

    // Shows or hides each row's warning as the model's duplicate test says now, and each row's
    // line of what its file holds as the model knows it now.
    void refresh();

    [[nodiscard]] qsizetype selectedIndex() const { return selected_; }
    [[nodiscard]] std::optional<JobFile> selectedFile() const;
    void select(qsizetype index);

signals:
    void selectionChanged();

private:
    // "mm · 12 min 30 s · 2 warnings", or where the reading stands.
    [[nodiscard]] QString summaryLine(const JobFile& file) const;

    AppModel& model_;
    QList<JobFile> files_;
    QList<BatchFileRow*> rows_;
    QList<QWidget*> warnings_;
    QList<QLabel*> summaries_;
    qsizetype selected_ = 0;
};

} // namespace quorvel
