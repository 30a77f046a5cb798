#pragma once
// What a pane shows when it has nothing to show: a large symbol, a title and
// an explanatory line, centred, with no buttons.
#include <QWidget>

class QLabel;

namespace qm {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& message, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;
    const QString& symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QString symbol_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

} // namespace qm
