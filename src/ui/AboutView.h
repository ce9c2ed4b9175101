#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quorvel {

// The About window: icon, name, version line, a quotation drawn afresh each time it appears,
// and the maker's notice.
class AboutView final : public QWidget {
    Q_OBJECT

public:
    // Empty texts count as missing and show as an em dash.
    explicit AboutView(const QString& shortVersion, const QString& buildNumber, QWidget* parent = nullptr);
    // The version and build number fixed when the program was built.
    explicit AboutView(QWidget* parent = nullptr);

    // "Version 1.4 (27)".
    [[nodiscard]] static QString versionLine(const QString& shortVersion, const QString& buildNumber);

    [[nodiscard]] QString quote() const { return quote_; }
    void setQuote(const QString& quote);
    // Shows the window at the centre of its screen, or brings it forward when it is open.
    void present();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitHeight();

    QString quote_;
    QLabel* quoteLabel_ = nullptr;
};

} // namespace quorvel
