#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace tt {

// An upper-cased localised title on the left and an optional verbatim trailing text on the right.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    // `title` is shown upper-cased as given (callers pass it localised).
    explicit SectionHeader(const QString &title, const std::optional<QString> &trailing = {},
                           QWidget *parent = nullptr);
    void setTrailing(const std::optional<QString> &trailing);
    QString titleText() const;    // as shown (upper case)
    QString trailingText() const; // as shown, empty when absent

private:
    QLabel *m_title;
    QLabel *m_trailing;
};

} // namespace tt
