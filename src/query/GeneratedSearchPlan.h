#pragma once
// The shape of a search plan that an on-device language model could fill in
// from a plain-English request, with its conversion to and from generated
// content (named values, read back by name). No such model exists on this
// platform and nothing asks one for a plan: plain-English requests go
// through the rule-based rewriting and meaning search through the embedding
// backends. Only the schema and its conversions are kept, so a model can be
// attached later behind the same shape.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace qm {

// A property read from generated content that is missing or of the wrong
// type.
class GeneratedContentError : public std::runtime_error {
public:
    explicit GeneratedContentError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Identifies one generation while it is still being produced.
struct GenerationID {
    QUuid value = QUuid::createUuid();
    bool operator==(const GenerationID&) const = default;
};

enum class GeneratedValueType { text, boolean };

struct GenerationSchema {
    struct Property {
        QString name;
        QString description;
        GeneratedValueType type = GeneratedValueType::text;
        // Allowed values, patterns or ranges; the plan uses none.
        QStringList guides;
        bool operator==(const Property&) const = default;
    };
    QString typeName;
    std::optional<QString> description;
    QList<Property> properties;
    bool operator==(const GenerationSchema&) const = default;
};

// Named values in order, optionally tied to a generation.
class GeneratedContent {
public:
    using Value = std::variant<QString, bool>;
    using Properties = QList<std::pair<QString, Value>>;

    // Of two equal names the later value wins, in the place of the first.
    explicit GeneratedContent(const Properties& properties, std::optional<GenerationID> id = std::nullopt);

    const Properties& properties() const { return properties_; }
    const std::optional<GenerationID>& id() const { return id_; }

    // The required read: throws GeneratedContentError when the property is
    // missing or holds another type.
    QString text(const QString& name) const;
    bool boolean(const QString& name) const;
    // The optional read: absent when missing, throws on another type.
    std::optional<QString> optionalText(const QString& name) const;
    std::optional<bool> optionalBoolean(const QString& name) const;

private:
    const Value* find(const QString& name) const;

    Properties properties_;
    std::optional<GenerationID> id_;
};

struct GeneratedSearchPlan {
    QString kind;
    QString fileExtension;
    QString deviceLabel;
    QString modifiedDateFilter;
    QString sizeFilter;
    bool onlineOnly = false;
    QString keywords;

    bool operator==(const GeneratedSearchPlan&) const = default;

    // The plan's seven properties in field order, with their descriptions.
    static GenerationSchema generationSchema();
    // The seven values in field order, without a generation id.
    GeneratedContent generatedContent() const;
    // Reads the seven properties in field order; the first one missing or of
    // the wrong type throws GeneratedContentError.
    static GeneratedSearchPlan fromContent(const GeneratedContent& content);

    // A plan while the model is still producing it: every field may be
    // missing yet.
    struct PartiallyGenerated {
        GenerationID id;
        std::optional<QString> kind;
        std::optional<QString> fileExtension;
        std::optional<QString> deviceLabel;
        std::optional<QString> modifiedDateFilter;
        std::optional<QString> sizeFilter;
        std::optional<bool> onlineOnly;
        std::optional<QString> keywords;

        bool operator==(const PartiallyGenerated&) const = default;

        // Keeps the content's generation id, or makes a new one; a field of
        // the wrong type throws GeneratedContentError.
        static PartiallyGenerated fromContent(const GeneratedContent& content);
    };
};

} // namespace qm
