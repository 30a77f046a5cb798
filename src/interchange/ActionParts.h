#pragma once
// The small pieces every table of catalog actions is written with: the
// parameter builders and the answer that is only a sentence.
#include "CatalogAction.h"

#include <QString>
#include <QVariant>

#include <utility>

namespace qm::ActionParts {

inline QString q()
{
    return QStringLiteral("\"");
}

inline ActionResult textResult(const QString& text, const QString& dialog)
{
    ActionResult r;
    r.value.text = text;
    r.dialog = dialog;
    return r;
}

inline ActionParameter parameter(const char* name, const char* title, ActionParameterType type,
                                 QVariant defaultValue = {})
{
    ActionParameter p;
    p.name = QString::fromLatin1(name);
    p.title = QString::fromLatin1(title);
    p.type = type;
    p.defaultValue = std::move(defaultValue);
    return p;
}

// A word in its place on the command line; the usage shows `placeholder`
// for it, or a word made from the name when there is none.
inline ActionParameter positional(ActionParameter p, const char* placeholder = nullptr)
{
    p.positional = true;
    if (placeholder)
        p.placeholder = QString::fromLatin1(placeholder);
    return p;
}

inline ActionParameter option(ActionParameter p, const char* name, bool stepper = false)
{
    p.option = QString::fromLatin1(name);
    p.stepper = stepper;
    return p;
}

} // namespace qm::ActionParts
