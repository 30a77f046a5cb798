#pragma once
// The reference card of the query language: a short primer, ten examples
// that run with one click, and every operator of the syntax table grouped by
// category, each with an example that runs too. Running a query replaces the
// search text, shows the search results and closes the card when the host
// gave it a way to close.
//
// Hosting: the main window puts one, with a dismiss action that clears
// showSearchSyntax, into a 620×560 dialog while showSearchSyntax is set; the
// results header shows one with its own dismiss in a popup 600×560; the
// recent-searches view embeds one without a dismiss action.
#include "SearchSyntax.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QDialog;
class QPushButton;

namespace qm {

class AppState;

class SearchSyntaxView : public QScrollArea {
    Q_OBJECT
public:
    struct Example {
        QString title;
        QString query;
    };
    static const QStringList& primer();
    static const QList<Example>& examples();
    // The distinct categories in order of first appearance.
    static QStringList categories(const QList<SyntaxOperator>& operators);

    SearchSyntaxView(AppState& app, std::function<void()> dismiss = {}, std::optional<int> width = std::nullopt,
                     std::optional<int> height = std::nullopt, QWidget* parent = nullptr);

    // Fills the search field with the query, shows the results and closes
    // the card when it can.
    void run(const QString& query);

    QPushButton* doneButton() const { return done_; }
    // The "Try" buttons in example order.
    const QList<QPushButton*>& tryButtons() const { return tries_; }
    // The category headings in order.
    const QStringList& sections() const { return sections_; }

    // The sheet the main window presents: 620×560, "Done" closes it.
    static QDialog* makeSheet(AppState& app, QWidget* parent = nullptr);

private:
    AppState& app_;
    std::function<void()> dismiss_;
    QPushButton* done_ = nullptr;
    QList<QPushButton*> tries_;
    QStringList sections_;
};

} // namespace qm
