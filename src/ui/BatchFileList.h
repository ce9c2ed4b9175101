#pragma once

#include "values/JobFile.h"

#include <QList>
#include <QScrollArea>

namespace quorvel {

class AppModel;

// The files of a batch on the confirmation sheet, one row each: name and size, the remote path,
// and the duplicate warning of a file that went to the selected machine within 24 hours. Scrolls
// when the rows need more than a few lines.
class BatchFileList final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int shownRows = 4;

    BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent = nullptr);

    // Shows or hides each row's warning as the model's duplicate test says now.
    void refresh();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

private:
    AppModel& model_;
    QList<JobFile> files_;
    QList<QWidget*> warnings_;
    QList<QWidget*> rows_;
};

} // namespace quorvel
