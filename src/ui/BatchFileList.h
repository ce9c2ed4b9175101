#pragma once

#include "ui/SheetList.h"
#include "values/JobFile.h"

#include <QList>

namespace quorvel {

class AppModel;

// The files of a batch on the confirmation sheet, one row each: name and size, the remote path,
// both whole, and the duplicate warning of a file that went to a destination within 24 hours.
class BatchFileList final : public SheetList {
    Q_OBJECT

public:
    BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent = nullptr);

    // Shows or hides each row's warning as the model's duplicate test says now.
    void refresh();

private:
    AppModel& model_;
    QList<JobFile> files_;
    QList<QWidget*> warnings_;
};

} // namespace quorvel
