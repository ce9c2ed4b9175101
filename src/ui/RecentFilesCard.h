#pragma once

#include "ui/CardBox.h"
#include "values/JobFile.h"

#include <QAbstractButton>

namespace quorvel {

class AppModel;

// One recent file as a flat button: clock icon, name, and size at the far end. The whole row,
// the space between name and size included, takes the click.
class RecentFileRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecentFileRow(const JobFile& file, QWidget* parent = nullptr);

    [[nodiscard]] const JobFile& file() const { return file_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    JobFile file_;
};

// The first five recent files; a click chooses that file again.
class RecentFilesCard final : public CardBox {
    Q_OBJECT

public:
    static constexpr int shownFiles = 5;

    explicit RecentFilesCard(AppModel& model, QWidget* parent = nullptr);

private:
    void rebuild();

    AppModel& model_;
};

} // namespace quorvel
