// The tree and its free-text terms: how AND, OR and NOT combine fragments,
// full-text words and phrases, typo expansions, exactness checks, device
// text, LIKE and GLOB patterns, regular expressions, metadata keys, contents
// and meaning terms.
#include "Compiler.h"

#include "DeviceWords.h"
#include "TextTokens.h"
#include "TextFold.h"

#include <algorithm>

namespace qm {

namespace {

const QString kLikeEscape = QStringLiteral(" ESCAPE '\\'");

std::optional<QString> ftsColumn(SearchScope scope)
{
    switch (scope) {
    case SearchScope::name: return QStringLiteral("name");
    case SearchScope::path: return QStringLiteral("path");
    case SearchScope::ext: return QStringLiteral("ext");
    case SearchScope::metadata: return QStringLiteral("meta");
    case SearchScope::tags: return QStringLiteral("tags");
    default: return std::nullopt;
    }
}

QStringList exactnessColumns(SearchScope scope)
{
    switch (scope) {
    case SearchScope::all: return {QStringLiteral("i.path"), QStringLiteral("coalesce(i.attrs,'')")};
    case SearchScope::name: return {QStringLiteral("i.name")};
    case SearchScope::path: return {QStringLiteral("i.path")};
    case SearchScope::ext: return {QStringLiteral("i.ext")};
    case SearchScope::metadata: return {QStringLiteral("coalesce(i.attrs,'')")};
    default: return {};
    }
}

// The text a pattern is made from. Inside a quoted phrase "*" and "?" are
// ordinary characters, so they travel as the escaped-wildcard placeholders
// and match only themselves.
QString patternText(const TextTerm& term)
{
    if (!term.quoted)
        return term.text;
    QString out = term.text;
    for (QChar& c : out) {
        if (c == QLatin1Char('*'))
            c = QChar(TextTerm::escapedStar);
        else if (c == QLatin1Char('?'))
            c = QChar(TextTerm::escapedQuestion);
    }
    return out;
}

QString wordText(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() == TextTerm::escapedStar)
            c = QLatin1Char('*');
        else if (c.unicode() == TextTerm::escapedQuestion)
            c = QLatin1Char('?');
    }
    return text;
}

bool hasNul(const QString& s)
{
    return s.contains(QChar(u'\0'));
}

// How many AND, OR and NOT levels the node holds.
int nesting(const QueryNode& node)
{
    int deepest = 0;
    if (node.kind() == QueryNode::Kind::not_)
        return 1 + nesting(node.operand());
    for (const QueryNode& child : node.children())
        deepest = std::max(deepest, nesting(child));
    return node.children().empty() ? 0 : 1 + deepest;
}

// The children of an AND or OR in the order they are compiled. SQLite's
// parsers (the statement's and FTS5's) keep every operator and "(" that
// waits for its right-hand side on a stack of about a hundred entries, so a
// deep group written last, as in "a OR (b (c OR (d ...)))", overflows it
// within forty levels, while one written first is reduced before its
// neighbours are read and costs a "(" per level. A deep child therefore goes
// first; shallow queries keep the order they were typed in.
std::vector<const QueryNode*> compileOrder(const QueryNode& node)
{
    constexpr int deepChild = 4;
    std::vector<const QueryNode*> order;
    for (const QueryNode& child : node.children())
        order.push_back(&child);
    auto deepest = order.begin();
    int most = -1;
    for (auto it = order.begin(); it != order.end(); ++it)
        if (const int n = nesting(**it); n > most) {
            most = n;
            deepest = it;
        }
    if (most >= deepChild && deepest != order.begin())
        std::rotate(order.begin(), deepest, deepest + 1);
    return order;
}

} // namespace

Compiler::Compiler(SearchOptions options, SearchContext context, CompileEnvironment env)
    : options(std::move(options)), context(std::move(context)), env(std::move(env))
{
}

// ---- Combining the tree ----

Frag Compiler::compile(const QueryNode& node) const
{
    switch (node.kind()) {
    case QueryNode::Kind::text: return compileText(node.term());
    case QueryNode::Kind::filter: return compileFilter(node.filter());
    case QueryNode::Kind::and_: {
        QList<FullTextMatch> fts, neg;
        Frag out;
        for (const QueryNode* child : compileOrder(node)) {
            const Frag f = compile(*child);
            if (f.fts)
                fts << *f.fts;
            if (f.neg)
                neg << *f.neg;
            out.parts << f.parts;
        }
        // FTS5 reads AND before OR, and every OR comes in its own
        // parentheses, so an AND over groups needs none: each "(" more would
        // be a level of FTS5's parser stack. An AND of words keeps its pair,
        // the shape the search accelerator answers.
        if (!fts.isEmpty())
            out.fts = FullTextMatch::join(FullTextMatch::Kind::all, fts, nesting(node) <= 1);
        // The item must match no negative expression at all.
        if (!neg.isEmpty())
            out.neg = FullTextMatch::join(FullTextMatch::Kind::any, neg, true);
        return out;
    }
    case QueryNode::Kind::or_: {
        // The parser never makes an empty list; an empty OR holds nothing.
        if (node.children().empty())
            return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Never{})}};
        QList<Frag> children;
        for (const QueryNode* child : compileOrder(node))
            children << compile(*child);
        const bool allFullText =
            std::all_of(children.begin(), children.end(), [](const Frag& f) { return f.isPureFullText(); });
        if (allFullText) {
            FullTextMatch any;
            any.kind = FullTextMatch::Kind::any;
            any.wrapped = true;
            for (const Frag& f : children)
                any.items << *f.fts;
            return {any, std::nullopt, {}};
        }
        QStringList sql;
        QList<SQLValue> params;
        QList<Frag::Part> parts;
        for (const Frag& f : children) {
            // Conditions are safe to join with AND, and AND binds before OR.
            const Frag::Part p = f.asSQL();
            sql << p.sql;
            params << p.params;
            parts << p;
        }
        return {std::nullopt, std::nullopt,
                {Frag::opaque(QLatin1Char('(') + sql.join(QStringLiteral(" OR ")) + QLatin1Char(')'), params, parts)}};
    }
    case QueryNode::Kind::not_: {
        const Frag child = compile(node.operand());
        if (child.isPureFullText())
            return {std::nullopt, child.fts, {}};
        const Frag::Part p = child.asSQL();
        // NOT over the copy condition is the condition that no copy exists.
        if (p.conditions == QList<SearchCondition>{Cond::Copies{true}})
            return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Copies{false})}};
        return {std::nullopt, std::nullopt, {Frag::opaque(QStringLiteral("NOT ") + Frag::grouped(p.sql), p.params, {p})}};
    }
    }
    return {};
}

Frag::Part Compiler::onlinePredicate(bool online) const
{
    QStringList ids;
    for (const QString& id : context.onlineIDs) // a std::set: ascending already
        ids << id;
    return Frag::Part::of(Cond::Online{online, ids});
}

// ---- One free-text term ----

Frag Compiler::compileText(const TextTerm& term) const
{
    const SearchScope scope = term.scope.value_or(options.scope);
    const TextMatchMode mode = term.mode.value_or(options.mode);

    if (term.regex)
        return term.semantic ? semanticFrag() : regexFrag(term.plain(), scope);
    const bool regexOption = options.regex && !term.quoted && !term.metaField && !term.semantic;
    if (regexOption && !term.mode)
        return regexFrag(term.plain(), scope);
    if (!regexOption) {
        if (term.semantic)
            return semanticFrag();
        if (term.metaField)
            return metaFrag(term);
    }

    if (scope == SearchScope::notes) {
        const bool loose = mode == TextMatchMode::smart || mode == TextMatchMode::contains;
        return patternFrag(term, SearchScope::notes, loose ? TextMatchMode::contains : mode);
    }
    if (scope == SearchScope::content)
        return contentFrag(term);

    // A trailing star on a plain word is the full-text prefix search itself,
    // not a pattern over the whole name.
    const bool wordMode = mode == TextMatchMode::smart || mode == TextMatchMode::wholeWord;
    QString text = term.text;
    bool shortened = false;
    if (term.hasWildcards() && wordMode && text.endsWith(QLatin1Char('*'))) {
        const QString head = text.chopped(1);
        if (!head.contains(QLatin1Char('*')) && !head.contains(QLatin1Char('?')) && text.size() >= 2) {
            text = head;
            shortened = true;
        }
    }
    if (!shortened && term.hasWildcards())
        return patternFrag(term, scope, mode);

    const QString word = wordText(text);
    if (!wordMode)
        return patternFrag(term, scope, mode);

    const QStringList tokens = SearchQueryBuilder::ftsTokens(word);
    if (tokens.isEmpty()) {
        // Keep the escaped-wildcard placeholders: a word such as "\*" means
        // a literal star, and the pattern must not turn it into "%".
        TextTerm literal = term;
        literal.text = text;
        return patternFrag(literal, scope, TextMatchMode::contains);
    }

    FullTextMatch expr;
    if (SearchQueryBuilder::isFuzzy(term, options) && !term.quoted) {
        const std::optional<QString> column = ftsColumn(scope);
        QList<FullTextMatch> perToken;
        for (const QString& token : tokens) {
            QList<FullTextMatch> alternatives{*ftsExpr({token}, scope, mode == TextMatchMode::smart)};
            for (const QString& w : env.fuzzy.value(token.toLower()))
                alternatives << FullTextMatch::phrase(w, false, column);
            perToken << FullTextMatch::join(FullTextMatch::Kind::any, alternatives, true);
        }
        expr = FullTextMatch::join(FullTextMatch::Kind::all, perToken, true);
    } else {
        expr = *ftsExpr(tokens, scope, mode == TextMatchMode::smart && !term.quoted);
    }

    QList<Frag::Part> parts;
    if (std::optional<Frag::Part> exact = exactnessPart(word, scope))
        parts << *exact;

    if (scope == SearchScope::all && !term.mode && options.includeDeviceText && !term.quoted) {
        const QString needle = TextFold::fold(word);
        QStringList ids;
        // A word of marks alone folds to nothing, and nothing is in every
        // haystack; it names no device.
        for (const DeviceSearchInfo& d : context.devices)
            if (DeviceWords::startsAWord(TextFold::fold(d.haystack), needle))
                ids << d.id;
        if (!ids.isEmpty()) {
            std::sort(ids.begin(), ids.end());
            if (parts.isEmpty())
                return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::WordsOrDevices{expr, ids})}};
            const Frag::Part inner = Frag{expr, std::nullopt, parts}.asSQL();
            QList<SQLValue> params = inner.params;
            for (const QString& id : ids)
                params << id;
            return {std::nullopt, std::nullopt,
                    {Frag::opaque(QStringLiteral("((") + inner.sql + QStringLiteral(") OR i.device_id IN (")
                                      + placeholders(int(ids.size())) + QStringLiteral("))"),
                                  params, {inner})}};
        }
    }
    return {expr, std::nullopt, parts};
}

QString Compiler::ftsPhrase(const QString& text)
{
    return FullTextMatch::phrase(text, false).text();
}

std::optional<FullTextMatch> Compiler::ftsExpr(const QStringList& tokens, SearchScope scope, bool prefix)
{
    if (tokens.isEmpty())
        return std::nullopt;
    return FullTextMatch::phrase(tokens.join(QLatin1Char(' ')), prefix, ftsColumn(scope));
}

std::optional<Frag::Part> Compiler::exactnessPart(const QString& text, SearchScope scope) const
{
    if (!options.matchCase && !options.diacriticSensitive)
        return std::nullopt;
    if (text.isEmpty() || scope == SearchScope::tags)
        return std::nullopt;
    QStringList columns = exactnessColumns(scope);
    if (columns.isEmpty())
        return std::nullopt;

    // Case ignored but accents kept: both sides go through the same Unicode
    // case fold, so "Émile" finds "émile.txt" (SQL's lower() knows ASCII only).
    const QString needle = options.matchCase ? text : TextFold::foldCase(text);
    auto condition = [&](const QString& c) {
        const QString hay = options.matchCase ? c : foldCaseExpr(c);
        return QStringLiteral("instr(") + hay + QStringLiteral(", ?) > 0");
    };
    QStringList conditions;
    QList<SQLValue> params;
    for (const QString& c : columns) {
        conditions << condition(c);
        params << needle;
    }
    if (scope == SearchScope::all) {
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM item_tags t WHERE t.item_id=i.id AND ")
                + condition(QStringLiteral("t.tag")) + QLatin1Char(')');
        params << needle;
    }
    return Frag::Part{QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')'), params};
}

Frag Compiler::semanticFrag() const
{
    // Meaning search runs before compilation and leaves its hits in the
    // environment; every meaning term of a query compiles to the same set.
    if (!env.semanticIDs)
        return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Always{})}};
    if (env.semanticIDs->isEmpty())
        return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Never{})}};
    QStringList ids;
    for (qint64 id : *env.semanticIDs)
        ids << QString::number(id);
    return {std::nullopt,
            std::nullopt,
            {{QStringLiteral("i.id IN (SELECT value FROM json_each(?))"),
              {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')}}}};
}

Frag Compiler::regexFrag(const QString& pattern, SearchScope scope) const
{
    if (pattern.isEmpty())
        return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Always{})}};
    ItemColumn column;
    switch (scope) {
    case SearchScope::path: column = ItemColumn::path; break;
    case SearchScope::ext: column = ItemColumn::ext; break;
    case SearchScope::metadata: column = ItemColumn::attrs; break;
    default: column = pattern.contains(QLatin1Char('/')) ? ItemColumn::path : ItemColumn::name; break;
    }
    return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Regex{column, pattern, !options.matchCase})}};
}

const QHash<QString, QStringList>& Compiler::metaKeys()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("artist"), {QStringLiteral("Artist"), QStringLiteral("Creator")}},
        {QStringLiteral("album"), {QStringLiteral("Album")}},
        {QStringLiteral("title"), {QStringLiteral("Title")}},
        {QStringLiteral("author"), {QStringLiteral("Author"), QStringLiteral("Creator")}},
        {QStringLiteral("camera"), {QStringLiteral("Camera"), QStringLiteral("Make"), QStringLiteral("Model")}},
        {QStringLiteral("lens"), {QStringLiteral("Lens")}},
        {QStringLiteral("codec"), {QStringLiteral("Video Codec"), QStringLiteral("Audio Codec")}},
        {QStringLiteral("genre"), {QStringLiteral("Genre")}},
        {QStringLiteral("make"), {QStringLiteral("Make")}},
        {QStringLiteral("model"), {QStringLiteral("Model"), QStringLiteral("Camera")}},
        {QStringLiteral("comment"),
         {QStringLiteral("Comment"), QStringLiteral("Caption"), QStringLiteral("Description")}},
    };
    return table;
}

Frag Compiler::metaFrag(const TextTerm& term) const
{
    std::optional<FullTextMatch> expr;
    if (!term.hasWildcards())
        expr = ftsExpr(SearchQueryBuilder::ftsTokens(term.plain()), SearchScope::metadata, true);

    const QString key = term.metaField.value_or(QString());
    const auto labels = metaKeys().constFind(key);
    if (labels != metaKeys().constEnd()) {
        // The attribute value is compared the way every other pattern is, so
        // "artist:émile" finds "Émile" unless case was asked for.
        const Frag::Part atom =
            patternCondition(QStringLiteral("j.atom"), patternText(term), TextMatchMode::contains);
        QList<SQLValue> params;
        for (const QString& label : *labels)
            params << label;
        params << atom.params;
        QString condition = QStringLiteral("j.key IN (") + placeholders(int(labels->size())) + QStringLiteral(") AND ")
                            + atom.sql;
        if (key == QLatin1String("make")) {
            // Photos keep their maker only as the start of "Camera" (make and
            // model in one text); a "Make" label is what videos carry.
            const Frag::Part start =
                patternCondition(QStringLiteral("j.atom"), patternText(term), TextMatchMode::startsWith);
            condition = QLatin1Char('(') + condition + QStringLiteral(") OR (j.key = ? AND ") + start.sql + QLatin1Char(')');
            params << QStringLiteral("Camera") << start.params;
        }
        QList<Frag::Part> parts{
            {QStringLiteral("i.attrs IS NOT NULL AND EXISTS (SELECT 1 FROM json_tree(i.attrs) j WHERE ") + condition
                 + QLatin1Char(')'),
             params}};
        if (std::optional<Frag::Part> exact = exactnessPart(term.plain(), SearchScope::metadata))
            parts << *exact;
        return {expr, std::nullopt, parts};
    }
    if (expr) {
        QList<Frag::Part> parts;
        if (std::optional<Frag::Part> exact = exactnessPart(term.plain(), SearchScope::metadata))
            parts << *exact;
        return {expr, std::nullopt, parts};
    }
    return patternFrag(term, SearchScope::metadata, TextMatchMode::contains);
}

Frag Compiler::contentFrag(const TextTerm& term) const
{
    const QStringList tokens = SearchQueryBuilder::ftsTokens(term.plain());
    if (tokens.isEmpty())
        return {std::nullopt, std::nullopt, {Frag::Part::of(Cond::Never{})}};
    QString phrase = ftsPhrase(tokens.join(QLatin1Char(' ')));
    if (!term.quoted)
        phrase += QLatin1Char('*');
    return {std::nullopt,
            std::nullopt,
            {{QStringLiteral("(i.id IN (SELECT rowid FROM content_fts WHERE content_fts MATCH ?) OR i.id IN "
                             "(SELECT item_id FROM item_transcript WHERE id IN "
                             "(SELECT rowid FROM transcript_fts WHERE transcript_fts MATCH ?)))"),
              {phrase, phrase}}}};
}

// ---- Patterns ----

Frag Compiler::patternFrag(const TextTerm& term, SearchScope scope, TextMatchMode mode) const
{
    const bool wild = term.hasWildcards();
    if (scope == SearchScope::tags) {
        if (mode == TextMatchMode::smart || mode == TextMatchMode::wholeWord || mode == TextMatchMode::exact)
            mode = wild ? TextMatchMode::exact : TextMatchMode::contains;
    } else if (mode == TextMatchMode::smart || mode == TextMatchMode::wholeWord) {
        mode = TextMatchMode::exact;
    }
    const QString text = patternText(term);

    if (scope == SearchScope::tags) {
        const Frag::Part tag = likeCondition(QStringLiteral("t.tag"), likePattern(text, mode, Fold::none));
        return {std::nullopt,
                std::nullopt,
                {{QStringLiteral("EXISTS (SELECT 1 FROM item_tags t WHERE t.item_id=i.id AND ") + tag.sql
                      + QLatin1Char(')'),
                  tag.params}}};
    }
    const ItemColumn column = patternColumn(scope, mode, term.text);
    if (std::optional<Cond::Pattern> pattern = typedPattern(column, text, mode))
        return {std::nullopt, std::nullopt, {Frag::Part::of(std::move(*pattern))}};
    return {std::nullopt, std::nullopt, {{QStringLiteral("(0)"), {}}}};
}

std::optional<Cond::Pattern> Compiler::typedPattern(ItemColumn column, const QString& text, TextMatchMode mode) const
{
    Cond::Pattern out{column, Cond::Pattern::Match::likeFolded, likePattern(text, mode, Fold::caseAndAccents)};
    if (options.matchCase)
        out = {column, Cond::Pattern::Match::glob, globPattern(text, mode)};
    else if (options.diacriticSensitive)
        out = {column, Cond::Pattern::Match::likeCaseFolded, likePattern(text, mode, Fold::caseOnly)};
    // SQLite's LIKE and GLOB stop at a NUL: such a pattern matches nothing.
    if (hasNul(out.pattern))
        return std::nullopt;
    return out;
}

Frag::Part Compiler::patternCondition(const QString& column, const QString& text, TextMatchMode mode) const
{
    if (options.matchCase)
        return globCondition(column, globPattern(text, mode));
    if (options.diacriticSensitive)
        return likeCondition(foldCaseExpr(column), likePattern(text, mode, Fold::caseOnly));
    return likeCondition(foldExpr(column), likePattern(text, mode, Fold::caseAndAccents));
}

ItemColumn Compiler::patternColumn(SearchScope scope, TextMatchMode mode, const QString& text)
{
    switch (scope) {
    case SearchScope::name: return ItemColumn::name;
    case SearchScope::path: return ItemColumn::path;
    case SearchScope::ext: return ItemColumn::ext;
    case SearchScope::metadata: return ItemColumn::attrs;
    case SearchScope::notes: return ItemColumn::note;
    default:
        if (mode == TextMatchMode::contains || text.contains(QLatin1Char('/')))
            return ItemColumn::path;
        return ItemColumn::name;
    }
}

QString Compiler::foldExpr(const QString& column)
{
    return QStringLiteral("(CASE WHEN ") + column + QStringLiteral(" GLOB '*[^ -~]*' THEN cat_fold(") + column
        + QStringLiteral(") ELSE ") + column + QStringLiteral(" END)");
}

QString Compiler::foldCaseExpr(const QString& column)
{
    // Pure-ASCII values go through lower(), which is the same fold there and
    // far cheaper; LIKE would ignore their ASCII case anyway, instr would not.
    return QStringLiteral("(CASE WHEN ") + column + QStringLiteral(" GLOB '*[^ -~]*' THEN cat_fold_case(") + column
        + QStringLiteral(") ELSE lower(") + column + QStringLiteral(") END)");
}

QString Compiler::likePattern(const QString& text, TextMatchMode mode, Fold fold)
{
    // Folding first and escaping afterwards means no folded character can
    // ever act as a wildcard; the folds keep "*", "?", "\", "%", "_" and the
    // placeholders as they are.
    const QString source = fold == Fold::caseAndAccents ? TextFold::fold(text)
        : fold == Fold::caseOnly                        ? TextFold::foldCase(text)
                                                        : text;
    QString out;
    out.reserve(source.size() + 2);
    for (QChar c : source) {
        switch (c.unicode()) {
        case u'*': out += QLatin1Char('%'); break;
        case u'?': out += QLatin1Char('_'); break;
        case TextTerm::escapedStar: out += QLatin1Char('*'); break;
        case TextTerm::escapedQuestion: out += QLatin1Char('?'); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'%': out += QStringLiteral("\\%"); break;
        case u'_': out += QStringLiteral("\\_"); break;
        default: out += c; break;
        }
    }
    switch (mode) {
    case TextMatchMode::endsWith: return QLatin1Char('%') + out;
    case TextMatchMode::startsWith: return out + QLatin1Char('%');
    case TextMatchMode::contains: return QLatin1Char('%') + out + QLatin1Char('%');
    default: return out;
    }
}

QString Compiler::globPattern(const QString& text, TextMatchMode mode)
{
    QString out;
    out.reserve(text.size() + 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case TextTerm::escapedStar: out += QStringLiteral("[*]"); break;
        case TextTerm::escapedQuestion: out += QStringLiteral("[?]"); break;
        case u'[': out += QStringLiteral("[[]"); break;
        case u']': out += QStringLiteral("[]]"); break;
        default: out += c; break;
        }
    }
    switch (mode) {
    case TextMatchMode::endsWith: return QLatin1Char('*') + out;
    case TextMatchMode::startsWith: return out + QLatin1Char('*');
    case TextMatchMode::contains: return QLatin1Char('*') + out + QLatin1Char('*');
    default: return out;
    }
}

QString Compiler::likeEscape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

Frag::Part Compiler::likeCondition(const QString& expr, const QString& pattern)
{
    if (hasNul(pattern))
        return {QStringLiteral("0"), {}};
    return {expr + QStringLiteral(" LIKE ?") + kLikeEscape, {pattern}};
}

Frag::Part Compiler::globCondition(const QString& expr, const QString& pattern)
{
    if (hasNul(pattern))
        return {QStringLiteral("0"), {}};
    return {expr + QStringLiteral(" GLOB ?"), {pattern}};
}

} // namespace qm
