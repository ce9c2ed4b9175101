#pragma once

#include "core/JobInspections.h"
#include "ui/SheetList.h"
#include "values/JobFile.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace quorvel {

class AppModel;
class ToolpathPicture;
class WrappingLabel;

// What a job file holds, in rows of a label and a value: its units, where it cuts, how deep, its
// tools, how long it takes, its first comment and its warnings; or, until it is read or when it
// cannot be, a line that says so. Everything from the file is shown as plain text.
class JobSummaryView final : public QWidget {
    Q_OBJECT

public:
    // The colours reach their contrast against the background the view lies on.
    explicit JobSummaryView(const QColor& background, QWidget* parent = nullptr);

    // Nothing is shown for no entry (a file not being read).
    void display(const JobFile& file, const JobInspections::Entry* entry, double rapidMillimetresPerMinute);

private:
    void showWarnings(const QStringList& lines);

    QColor warningInk_;
    WrappingLabel* state_ = nullptr;
    QWidget* facts_ = nullptr;
    WrappingLabel* units_ = nullptr;
    WrappingLabel* extents_ = nullptr;
    WrappingLabel* lowestZ_ = nullptr;
    WrappingLabel* tools_ = nullptr;
    WrappingLabel* time_ = nullptr;
    QWidget* commentLabel_ = nullptr;
    WrappingLabel* comment_ = nullptr;
    QWidget* warnings_ = nullptr;
    QStringList shownWarnings_;
};

// A job file's picture over its facts, as the model knows them now: hidden for a file not being
// read, the picture only once the file has been read as G-code. On a sheet held by the screen it
// scrolls, keeping as little room as a scroll bar needs, or that of a small picture.
class JobPreview final : public SheetList {
    Q_OBJECT

public:
    JobPreview(const AppModel& model, const QColor& background, QWidget* parent = nullptr);

    // Its height at its width is a wish, not a need: the layouts around give it less before they
    // squeeze the lines above it.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    [[nodiscard]] QSize minimumSizeHint() const override;
    // Where other rows can scroll instead (a batch's files), the preview keeps a small picture's room.
    void setKeepsPictureRoom(bool keeps);

    void setFile(const std::optional<JobFile>& file);
    [[nodiscard]] const std::optional<JobFile>& file() const { return file_; }
    // Shows what the model knows of the file now (its inspection, the rapid rate).
    void refresh();

private:
    const AppModel& model_;
    std::optional<JobFile> file_;
    bool keepsPictureRoom_ = false;
    ToolpathPicture* picture_ = nullptr;
    JobSummaryView* summary_ = nullptr;
};

} // namespace quorvel
