#pragma once
// The frame every catalog action shares. An action is a declaration (its
// command name, its title, its parameters and the sentence that sums them
// up) plus `perform`, which gives one value (a text, a number, drives or
// items) and a dialog sentence, or fails with the error of a service it
// awaited (its exception, as thrown). Ordinary outcomes (nothing matched, not found, offline) are
// values, never failures. Actions reach the application only through an
// ActionHost; `perform` starts on the main thread.
#include "ActionEntities.h"
#include "SearchOutcome.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qm {

class ActionHost;

enum class ActionParameterType { text, boolean, integer, driveFilter, file, choice, number };

struct ActionParameter {
    QString name;        // the key of the argument map
    QString title;
    QString description; // empty when none
    ActionParameterType type = ActionParameterType::text;
    QVariant defaultValue; // invalid when none
    bool stepper = false;
    QStringList values;    // raw values, for an enumeration or a choice
    // On the command line: a word in its place, or "--option".
    bool positional = false;
    QString option;
    // The word the usage shows for its value; made from the name when empty.
    QString placeholder;
};

// Where the work runs: reads run in any process (read-only beside the
// application), writes in the process that holds the catalog, and work that
// outlives the command only in the application.
enum class ActionPlace { reads, writes, application };

struct ActionDeclaration {
    QString commandName;
    QString title;
    QList<ActionParameter> parameters;
    QString summary;           // the principal parameters embedded, e.g. "Search catalog for ${query}"
    QStringList summaryBeneath; // the further parameters listed under it
    ActionPlace place = ActionPlace::reads;
    // Where it runs for these arguments, when that depends on them; `place` otherwise.
    std::function<ActionPlace(const QVariantMap&)> placeFor;

    const ActionParameter* parameter(const QString& name) const;
};

struct ActionValue {
    enum class Kind { text, number, drives, items };
    Kind kind = Kind::text;
    QString text;
    double number = 0;
    QList<CatalogDeviceEntity> drives;
    QList<CatalogItemEntity> items;

    QJsonValue toJson() const;
};

struct ActionResult {
    ActionValue value;
    QString dialog;
    // A search action's whole outcome, for callers in the same process.
    std::optional<SearchOutcome> outcome;
    QString searchedText; // the text that search ran with
    // Once a verification ran, its problem files in the order found: "path",
    // "outcome" (its raw value), "kind" (how it reads) and, for bit rot,
    // "copyNote".
    std::optional<QJsonArray> findings;
    // Nothing was started because the answer is a refusal (the drive is
    // unknown or offline, or its rules say no): a command exits 1 on it.
    bool refused = false;
};

struct CatalogAction {
    ActionDeclaration declaration;
    // The arguments hold values of the parameters' types, defaults filled in.
    std::function<QFuture<ActionResult>(ActionHost&, const QVariantMap&)> perform;
};

namespace CatalogActions {

const QList<CatalogAction>& all();
const CatalogAction* named(const QString& commandName);

// The arguments with each missing parameter's default.
QVariantMap withDefaults(const ActionDeclaration& declaration, const QVariantMap& arguments);

// The dialog sentences, for callers that build the same answers.
// With names a regular expression had no time for, it says so instead.
QString searchDialog(const QString& query, const QList<CatalogItemEntity>& items, int64_t total,
                     int64_t untestedNames = 0);
QString listDrivesDialog(const QList<CatalogDeviceEntity>& kept);
// The byte budget of a verification for a number of gigabytes (10^9
// bytes): the fraction dropped, at most the largest 64-bit count; 0 (no
// budget) for 0, a negative number or NaN.
int64_t verifyByteBudget(double gigabytes);
// The summary, verification, drive-risk, wanted-list and checklist actions
// (DriveCareActions.cpp), in the order all() lists them.
QList<CatalogAction> driveCareActions();
// Whether a drive needs attention at `now`: seen or verified more than six
// calendar months ago, or scanned more than 90 days ago; missing dates
// count as the distant past.
bool needsAttention(const Device& device, const QDateTime& now);

} // namespace CatalogActions

} // namespace qm
