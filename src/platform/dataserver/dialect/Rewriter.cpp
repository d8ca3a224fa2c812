/*
 * Translates SQL written in the client's dialect into PostgreSQL statements and first decides
 * whether the server runs them at all. translateUncached parses the text into a Node tree and
 * drops trailing terminators. It then applies the policy checks and branches to a BEGIN block, a
 * COMMIT, a procedure call or a single statement. finish runs Translator over every nesting level
 * bottom-up (rewriting functions and literals, splitting set operations, turning rownum and (+)
 * into LIMIT and ANSI joins), rejects leftovers and writes the SQL with numbered binds.
 * Rewriter::translate puts a mutex-guarded, least-recently-used cache keyed by the exact input
 * text in front of all this.
 */
#include "platform/dataserver/dialect/Rewriter.h"

#include "platform/dataserver/dialect/SqlTree.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>

namespace hb::dialect {

using namespace detail;

namespace {

// The schema that owns every table, view, sequence and stand-alone procedure.
const QString kOwner = QStringLiteral("carrowen");
// Marks a clause keyword or SELECT that was not found; sliceEnd and processLevel compare against
// it explicitly rather than relying on it being the largest size_t.
constexpr size_t npos = size_t(-1);

// Every translation failure leaves through here as a DialectError with one fixed prefix. Because
// it is [[noreturn]], callers can go on after a check as if the checked condition held, e.g.
// indexing parts[0] after the argument-count test.
[[noreturn]] void fail(const QString& what)
{
    throw DialectError(QStringLiteral("Cannot translate the SQL statement: %1.").arg(what));
}

// Words that are never a column or an alias when they stand alone.
bool isKeyword(const QString& lower)
{
    // Built once on first use; lookups expect the already lower-cased text, so callers pass
    // Node::lower rather than Node::text.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"select",  "from",   "where", "and",    "or",        "not",    "in",      "is",       "null",   "like",
              "between", "exists", "case",  "when",   "then",      "else",   "end",     "as",       "on",     "join",
              "left",    "right",  "inner", "outer",  "full",      "cross",  "natural", "using",    "group",  "by",
              "order",   "having", "union", "all",    "intersect", "except", "minus",   "distinct", "unique", "asc",
              "desc",    "nulls",  "first", "last",   "for",       "update", "limit",   "offset",   "fetch",  "with",
              "set",     "values", "into",  "insert", "delete",    "prior",  "connect", "start",    "escape", "any",
              "some",    "true",   "false", "over",   "partition", "rows",   "only",    "lateral"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words.contains(lower);
}

// Only identifiers and double-quoted names count; numbers, strings, binds and operators never do.
bool isName(const Node& n)
{
    return n.type == Tok::Ident || n.type == Tok::Quoted;
}

// How names compare: unquoted ones fold to lower case, quoted ones are taken as written.
QString nameKey(const Node& n)
{
    // Strips the outer quotes and undoubles embedded ones, so "a""b" gives a"b. Unquoted names use
    // the pre-lowered text, so FOO and foo share a key while "FOO" keeps its upper case.
    if (n.type == Tok::Quoted)
        return n.text.mid(1, n.text.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return n.lower;
}

// The recursion on the first child makes ((select ...)) count as a query, as well as a group
// opening with a parenthesised query such as ((select 1) union (select 2)).
bool isQueryGroup(const Node& n)
{
    if (n.type != Tok::Group || n.kids.empty())
        return false;
    const Node& first = n.kids.front();
    return isKw(first, "select") || isKw(first, "with") || isQueryGroup(first);
}

// lead is the whitespace written before a node. Resetting it on the first node controls the
// spacing when a moved sequence is spliced somewhere else; an empty sequence comes back unchanged.
Nodes withLead(Nodes nodes, const QString& lead)
{
    if (!nodes.empty())
        nodes.front().lead = lead;
    return nodes;
}

void append(Nodes& to, Nodes&& from)
{
    // Moves the nodes, so the caller's source sequence is left with moved-from elements and must
    // not be read again.
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Splits only at commas on this level, since commas inside parentheses sit in a group's kids. The
// result always has at least one part: "a,,b" yields an empty middle part and a trailing comma an
// empty last part, which callers test for.
std::vector<Nodes> splitCommas(Nodes nodes)
{
    std::vector<Nodes> parts(1);
    for (Node& n : nodes) {
        if (n.type == Tok::Comma)
            parts.emplace_back();
        else
            parts.back().push_back(std::move(n));
    }
    return parts;
}

// Calls f(seq, i) for every node, descending into parentheses that are not subqueries: a subquery
// is its own query block with its own rules.
template <typename F> void scanShallow(const Nodes& seq, F&& f)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        // f sees a group node before its kids. Subqueries are skipped so that, for example, a
        // rownum or (+) inside them is left to their own block.
        f(seq, i);
        if (seq[i].type == Tok::Group && !isQueryGroup(seq[i]))
            scanShallow(seq[i].kids, f);
    }
}

template <typename F> void mutateShallow(Nodes& seq, F&& f)
{
    // Reads seq.size() on every pass, so nodes that f inserts after position i are visited too.
    // The select-list rownum rewrite relies on this harmlessly: the groups it inserts are empty
    // and the inserted OVER word matches nothing.
    for (size_t i = 0; i < seq.size(); ++i) {
        f(seq, i);
        if (seq[i].type == Tok::Group && !isQueryGroup(seq[i]))
            mutateShallow(seq[i].kids, f);
    }
}

bool containsShallow(const Nodes& seq, bool (*pred)(const Node&))
{
    // The scan does not stop at the first hit; found only latches to true.
    bool found = false;
    scanShallow(seq, [&](const Nodes& s, size_t i) { found = found || pred(s[i]); });
    return found;
}

bool isRownum(const Node& n)
{
    return isKw(n, "rownum");
}

bool isMark(const Node& n)
{
    return n.type == Tok::Mark;
}

// ---------------------------------------------------------------------------------------------
// Expressions

Node caseGroup(Nodes body, const QString& lead)
{
    // Wrapping the CASE in a group keeps it one operand wherever it lands, so decode(...) + 1
    // becomes (CASE ... END) + 1 rather than mixing with the neighbouring operator.
    Nodes kids;
    kids.push_back(makeIdent(QStringLiteral("CASE"), QString()));
    append(kids, std::move(body));
    kids.push_back(makeIdent(QStringLiteral("END")));
    return makeGroup(std::move(kids), lead);
}

bool isNullLiteral(const Nodes& e)
{
    // Only a bare NULL word counts; (null) or a longer expression falls through to IS NOT DISTINCT
    // FROM.
    return e.size() == 1 && isKw(e.front(), "null");
}

size_t nodeCount(const Nodes& nodes)
{
    // Counts nodes at every depth: a three-node list whose middle node is a group with two kids
    // counts 5.
    size_t count = nodes.size();
    for (const Node& n : nodes)
        count += nodeCount(n.kids);
    return count;
}

// decode(e, s1, r1, ..., d): NULL matches NULL, as the original function does.
Node decodeToCase(Node&& args, const QString& lead)
{
    // CASE repeats e once per search value; nested DECODEs in e would otherwise grow without bound.
    constexpr size_t kMaxRepeatedNodes = 100000;
    // args is the parenthesised group after the word DECODE. For decode(x, 1, 'a', 2, 'b', 'z')
    // the split gives six parts: the tested expression x, the pairs (1, 'a') and (2, 'b'), and the
    // default 'z'.
    std::vector<Nodes> parts = splitCommas(std::move(args.kids));
    if (parts.size() < 3)
        fail(QStringLiteral("DECODE needs at least three arguments"));
    for (const Nodes& p : parts)
        if (p.empty())
            fail(QStringLiteral("DECODE has an empty argument"));
    const Nodes& e = parts[0];
    // parts.size() / 2 bounds the number of search values, each of which copies e. Example: an e
    // of 20,000 nodes with 12 parts gives 20,000 * 6 = 120,000, above the bound, so the statement
    // fails instead of growing.
    if (nodeCount(e) * (parts.size() / 2) > kMaxRepeatedNodes)
        fail(QStringLiteral("a DECODE expression is too large"));
    Nodes body;
    size_t i = 1;
    // Takes pairs while two parts remain. With six parts, i visits 1 and 3 and stops at 5, leaving
    // one part for ELSE; with five parts it stops at 5 == size and no ELSE is written, so an
    // unmatched value yields NULL.
    for (; i + 1 < parts.size(); i += 2) {
        const Nodes& s = parts[i];
        body.push_back(makeIdent(QStringLiteral("WHEN")));
        // Each WHEN gets its own parenthesised copy of e, so operators inside e cannot bind to the
        // comparison that follows.
        body.push_back(makeGroup(withLead(e, QString())));
        // A literal NULL search value uses IS NULL, and a lone number or string uses plain =.
        // Anything else uses IS NOT DISTINCT FROM, so a NULL value on both sides matches. Example:
        // decode(x, null, 'n', 1, 'one', 'o') becomes CASE WHEN (x) IS NULL THEN 'n' WHEN (x) = 1
        // THEN 'one' ELSE 'o' END.
        if (isNullLiteral(s)) {
            body.push_back(makeIdent(QStringLiteral("IS")));
            body.push_back(makeIdent(QStringLiteral("NULL")));
        } else if (s.size() == 1 && (s[0].type == Tok::Number || s[0].type == Tok::String)) {
            body.push_back(makeToken(Tok::Op, QStringLiteral("=")));
            append(body, withLead(s, QStringLiteral(" ")));
        } else {
            body.push_back(makeIdent(QStringLiteral("IS NOT DISTINCT FROM")));
            body.push_back(makeGroup(withLead(s, QString())));
        }
        body.push_back(makeIdent(QStringLiteral("THEN")));
        append(body, withLead(std::move(parts[i + 1]), QStringLiteral(" ")));
    }
    if (i < parts.size()) {
        body.push_back(makeIdent(QStringLiteral("ELSE")));
        append(body, withLead(std::move(parts[i]), QStringLiteral(" ")));
    }
    return caseGroup(std::move(body), lead);
}

Node nvl2ToCase(Node&& args, const QString& lead)
{
    // nvl2(a, b, c) becomes CASE WHEN (a) IS NOT NULL THEN b ELSE c END; anything other than
    // exactly three non-empty arguments is refused.
    std::vector<Nodes> parts = splitCommas(std::move(args.kids));
    if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[2].empty())
        fail(QStringLiteral("NVL2 needs three arguments"));
    Nodes body;
    body.push_back(makeIdent(QStringLiteral("WHEN")));
    body.push_back(makeGroup(withLead(std::move(parts[0]), QString())));
    body.push_back(makeIdent(QStringLiteral("IS NOT NULL THEN")));
    append(body, withLead(std::move(parts[1]), QStringLiteral(" ")));
    body.push_back(makeIdent(QStringLiteral("ELSE")));
    append(body, withLead(std::move(parts[2]), QStringLiteral(" ")));
    return caseGroup(std::move(body), lead);
}

QString sqlStringLiteral(const QString& text)
{
    QString quoted = text;
    // Doubles embedded quotes before wrapping, so O'Brien becomes 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Rewrites of single functions, names and literals on one level of the tree.
// True when rewriteExpressions would change anything on this level (most levels of a long statement are lists
// of plain names, numbers and texts, and need no second array).
bool needsExpressionRewrite(const Nodes& lv)
{
    // Has to stay in step with rewriteExpressions: a case missing here leaves that level
    // untranslated, while an extra true only costs building the second array. It ignores the dot
    // context that rewriteExpressions checks, so it may say yes when nothing ends up changing.
    for (size_t i = 0; i < lv.size(); ++i) {
        const Node& n = lv[i];
        // The node text includes its quotes, so a size of 2 is the empty literal ''.
        if (n.type == Tok::String && n.text.size() == 2)
            return true;
        // A text that may be a date with a two-digit year (see below).
        if (n.type == Tok::String && n.text.size() >= 10 && n.text.size() <= 42 && n.text.contains(QLatin1Char('-')))
            return true;
        if (n.type != Tok::Ident)
            continue;
        const QString& w = n.lower;
        if (w == QLatin1String("current_date") || w == QLatin1String("sysdate") || w == QLatin1String("nvl") ||
            w == QLatin1String("nvl2") || w == QLatin1String("decode") || w == QLatin1String("minus") ||
            w == QLatin1String("nextval") || w == QLatin1String("currval") || w == kOwner)
            return true;
    }
    return false;
}

// Copies the level into a new array, rewriting as it goes; a rewrite that consumes the following
// argument group advances i past it. A second pass then folds sequence references into
// nextval/currval calls.
void rewriteExpressions(Nodes& lv)
{
    if (!needsExpressionRewrite(lv))
        return;
    Nodes out;
    out.reserve(lv.size());
    for (size_t i = 0; i < lv.size(); ++i) {
        Node& n = lv[i];
        // afterDot means a member or column such as t.nvl or pkg.decode, which is never treated as
        // a function to rewrite; beforeGroup means the name is called.
        const bool afterDot = i > 0 && lv[i - 1].type == Tok::Dot;
        const bool beforeDot = i + 1 < lv.size() && lv[i + 1].type == Tok::Dot;
        const bool beforeGroup = i + 1 < lv.size() && lv[i + 1].type == Tok::Group;

        if (n.type == Tok::String && n.text.size() == 2) { // '' is NULL
            out.push_back(makeIdent(QStringLiteral("NULL"), n.lead));
            continue;
        }
        // 10 to 42 characters with quotes is 8 to 40 without, the same bounds normalizeDateText
        // checks. The node is not pushed here: it goes on to the generic String branch below,
        // which copies it with its updated text.
        if (n.type == Tok::String && n.text.size() >= 10 && n.text.size() <= 42 &&
            n.text.startsWith(QLatin1Char('\''))) {
            // A date text with a two-digit year gets its year written out, as PostgreSQL's own rule differs.
            const QString inner = n.text.mid(1, n.text.size() - 2);
            const QString dated = Rewriter::normalizeDateText(inner);
            // The literal is rewritten only if the date text changed, so other strings keep their
            // exact spelling; lower is refreshed to stay consistent with text.
            if (dated != inner) {
                n.text = sqlStringLiteral(dated);
                n.lower = n.text.toLower();
            }
        }
        if (n.type != Tok::Ident || afterDot) {
            out.push_back(std::move(n));
            continue;
        }
        const QString& w = n.lower;
        // A following dot means the word is a qualifier, and a preceding AS means it is an alias
        // named sysdate; neither is rewritten. The replacement is localtimestamp(0), a timestamp
        // without fractional seconds.
        if ((w == QLatin1String("current_date") || w == QLatin1String("sysdate")) && !beforeDot &&
            !(!out.empty() && isKw(out.back(), "as"))) {
            // Both carry the time of day in the client's dialect.
            out.push_back(makeIdent(QStringLiteral("localtimestamp"), n.lead));
            out.push_back(makeGroup({makeToken(Tok::Number, QStringLiteral("0"), QString())}, QString()));
            // sysdate() with empty parentheses has its group skipped, so localtimestamp(0) is not
            // followed by a stray ().
            if (w == QLatin1String("sysdate") && beforeGroup && lv[i + 1].kids.empty())
                ++i;
            continue;
        }
        // Only the function name changes; the argument group stays in lv and is copied unchanged
        // on the next iteration.
        if (w == QLatin1String("nvl") && beforeGroup) {
            out.push_back(makeIdent(QStringLiteral("ora_compat.ora_nvl"), n.lead));
            continue;
        }
        if (w == QLatin1String("nvl2") && beforeGroup) {
            // nvl2 and decode consume their argument group at i + 1, and the ++i keeps the loop
            // from copying it a second time.
            out.push_back(nvl2ToCase(std::move(lv[i + 1]), n.lead));
            ++i;
            continue;
        }
        if (w == QLatin1String("decode") && beforeGroup) {
            out.push_back(decodeToCase(std::move(lv[i + 1]), n.lead));
            ++i;
            continue;
        }
        // The set operator is renamed here, before processQuery splits branches, because
        // processQuery looks only for UNION, INTERSECT and EXCEPT.
        if (w == QLatin1String("minus") && !beforeDot) {
            out.push_back(makeIdent(QStringLiteral("EXCEPT"), n.lead));
            continue;
        }
        // Matches kOwner . PKG . dot, i.e. a three-part name starting with the owner schema; a
        // two-part owner.table is left alone because position i + 3 is not a dot. PKG takes over
        // the owner's lead.
        if (w == kOwner && beforeDot && i + 3 < lv.size() && isName(lv[i + 2]) && lv[i + 3].type == Tok::Dot) {
            // OWNER.PKG.NAME: packages are schemas of their own, the owner part is redundant.
            lv[i + 2].lead = n.lead;
            // Together with the loop's own increment, the next node handled is PKG, so both the
            // owner name and its dot are dropped.
            ++i; // skip the dot
            continue;
        }
        out.push_back(std::move(n));
    }

    // seq.nextval / owner.seq.nextval → nextval('seq')
    for (size_t i = 2; i < out.size(); ++i) {
        // Starts at the third node because a name, a dot and nextval need three. Quoted names keep
        // their quotes and case, unquoted ones are lower-cased: Seq.NextVal becomes nextval('seq')
        // and "Seq".nextval becomes nextval('"Seq"').
        if (out[i].type != Tok::Ident || out[i - 1].type != Tok::Dot)
            continue;
        if (out[i].lower != QLatin1String("nextval") && out[i].lower != QLatin1String("currval"))
            continue;
        size_t first = i - 2;
        if (!isName(out[first]))
            continue;
        // Walks left over name-dot pairs so a qualified chain such as s.seq.nextval becomes
        // nextval('s.seq').
        while (first >= 2 && out[first - 1].type == Tok::Dot && isName(out[first - 2]))
            first -= 2;
        QStringList parts;
        for (size_t k = first; k < i - 1; k += 2)
            parts << (out[k].type == Tok::Quoted ? out[k].text : out[k].lower);
        Node call = makeIdent(out[i].lower, out[first].lead);
        Node arg =
            makeGroup({makeToken(Tok::String, sqlStringLiteral(parts.join(QLatin1Char('.'))), QString())}, QString());
        // Replaces the whole chain from first to i with the call and its one-argument group.
        // Setting i to first + 1 lets the loop's increment resume right after the new group.
        out.erase(out.begin() + qsizetype(first), out.begin() + qsizetype(i) + 1);
        out.insert(out.begin() + qsizetype(first), {call, arg});
        i = first + 1;
    }
    lv = std::move(out);
}

// ---------------------------------------------------------------------------------------------
// Query blocks

struct Conjunct
{
    // keep is cleared when a term is consumed as a row limit or moved into an ON clause. separator
    // holds the original AND so that an unchanged WHERE can be written back with its own spelling
    // and spacing.
    Nodes nodes;
    bool keep = true;
    Node separator; // the AND before it, as written (unset for the first)
};

// Splits a WHERE body into its top-level AND terms. A body with a top-level OR is one term.
std::vector<Conjunct> splitAnd(Nodes body)
{
    // Only this level is scanned, so an OR inside parentheses sits in a group and does not stop
    // the split. CASE depth is tracked so OR and AND inside a CASE expression are not taken for
    // WHERE connectives.
    int caseDepth = 0;
    for (const Node& n : body) {
        if (isKw(n, "case"))
            ++caseDepth;
        else if (isKw(n, "end"))
            --caseDepth;
        else if (caseDepth == 0 && isKw(n, "or"))
            return {Conjunct{std::move(body), true, Node()}};
    }
    // The first term has no separator. An empty body still yields one empty term.
    std::vector<Conjunct> parts(1);
    bool inBetween = false;
    caseDepth = 0;
    for (Node& n : body) {
        if (isKw(n, "case"))
            ++caseDepth;
        else if (isKw(n, "end"))
            --caseDepth;
        else if (caseDepth == 0 && isKw(n, "between"))
            inBetween = true;
        else if (caseDepth == 0 && isKw(n, "and")) {
            // The AND that follows BETWEEN belongs to it: "a = 1 AND b BETWEEN 2 AND 3 AND c"
            // gives three terms, not four.
            if (inBetween) {
                inBetween = false;
            } else {
                parts.emplace_back();
                parts.back().separator = std::move(n);
                continue;
            }
        }
        parts.back().nodes.push_back(std::move(n));
    }
    return parts;
}

// rownum compared with a number: nullopt when the term is something else; otherwise the row
// limit it means, or -1 when it is always true.
std::optional<long long> rownumLimit(const Nodes& term)
{
    const Nodes* t = &term;
    // Redundant parentheses are looked through, so ((rownum < 5)) reads as rownum < 5; a subquery
    // group is never unwrapped.
    while (t->size() == 1 && t->front().type == Tok::Group && !isQueryGroup(t->front()))
        t = &t->front().kids;
    if (t->size() != 3 || (*t)[1].type != Tok::Op)
        return std::nullopt;
    QString op = (*t)[1].text;
    const Node* num = nullptr;
    if (isRownum((*t)[0]) && (*t)[2].type == Tok::Number) {
        num = &(*t)[2];
    } else if (isRownum((*t)[2]) && (*t)[0].type == Tok::Number) {
        // With the number on the left the comparison is mirrored, so 5 > rownum is read as rownum
        // < 5.
        num = &(*t)[0];
        if (op == QLatin1String("<"))
            op = QStringLiteral(">");
        else if (op == QLatin1String(">"))
            op = QStringLiteral("<");
        else if (op == QLatin1String("<="))
            op = QStringLiteral(">=");
        else if (op == QLatin1String(">="))
            op = QStringLiteral("<=");
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const double v = num->text.toDouble(&ok);
    // A number that does not parse, or is huge, leaves the term in WHERE, where checkLeftovers
    // then rejects the rownum.
    if (!ok || v > 1e15)
        return std::nullopt;
    // rownum counts 1, 2, ... over the rows that pass; a row that fails does not use up a number.
    if (op == QLatin1String("<"))
        return v <= 1 ? 0 : (long long)std::ceil(v) - 1;
    // Worked values: < 5 gives 4, < 2.5 gives ceil 3 - 1 = 2, <= 0.5 gives 0. = 1 gives 1, while =
    // 3 gives 0, since row 1 fails and the count never reaches 3. > 0 is always true (-1) and > 1
    // gives 0. <> 3 gives 2, because the third row fails and no later row can get past 3; <> 2.5
    // is always true.
    if (op == QLatin1String("<="))
        return v < 1 ? 0 : (long long)std::floor(v);
    if (op == QLatin1String("="))
        return v == 1 ? 1 : 0;
    if (op == QLatin1String(">"))
        return v < 1 ? -1 : 0;
    if (op == QLatin1String(">="))
        return v <= 1 ? -1 : 0;
    if (op == QLatin1String("<>") || op == QLatin1String("!="))
        return (v >= 1 && v == std::floor(v)) ? (long long)v - 1 : -1;
    return std::nullopt;
}

// rownum < :n or rownum <= :n (either side): the row limit as an expression of the bind.
std::optional<Nodes> rownumBindLimit(const Nodes& term)
{
    // Only upper bounds against a bind are accepted: rownum <= :n becomes the bare bind, and
    // rownum < :n becomes greatest(:n - 1, 0), so a bind of 0 or less gives LIMIT 0. The bind's
    // lead is cleared because clause() supplies the spacing.
    const Nodes* t = &term;
    while (t->size() == 1 && t->front().type == Tok::Group && !isQueryGroup(t->front()))
        t = &t->front().kids;
    if (t->size() != 3 || (*t)[1].type != Tok::Op)
        return std::nullopt;
    const QString& op = (*t)[1].text;
    bool inclusive = false;
    const Node* bind = nullptr;
    if (isRownum((*t)[0]) && (*t)[2].type == Tok::Bind && (op == QLatin1String("<") || op == QLatin1String("<="))) {
        bind = &(*t)[2];
        inclusive = op == QLatin1String("<=");
    } else if (isRownum((*t)[2]) && (*t)[0].type == Tok::Bind &&
               (op == QLatin1String(">") || op == QLatin1String(">="))) {
        bind = &(*t)[0];
        inclusive = op == QLatin1String(">=");
    } else {
        return std::nullopt;
    }
    Node value = *bind;
    value.lead = QString();
    if (inclusive)
        return Nodes{value};
    return Nodes{
        makeIdent(QStringLiteral("greatest"), QString()),
        makeGroup({value, makeToken(Tok::Op, QStringLiteral("-")), makeToken(Tok::Number, QStringLiteral("1")),
                   makeToken(Tok::Comma, QStringLiteral(","), QString()), makeToken(Tok::Number, QStringLiteral("0"))},
                  QString())};
}

// The row limit of a block: the smallest of its rownum conditions.
struct RowLimit
{
    // number keeps the smallest numeric limit (-1 for none), while bind limits are kept separately
    // in expressions. clause() writes LIMIT x for a single part and LIMIT least(...) for several,
    // bind expressions first. Example: rownum <= 10 AND rownum < :n gives LIMIT least(greatest(:n
    // - 1, 0), 10).
    long long number = -1; // -1: none
    std::vector<Nodes> expressions;

    bool isSet() const { return number >= 0 || !expressions.empty(); }

    Nodes clause() const
    {
        std::vector<Nodes> parts = expressions;
        if (number >= 0)
            parts.push_back({makeToken(Tok::Number, QString::number(number), QString())});
        Nodes out{makeIdent(QStringLiteral("LIMIT"))};
        if (parts.size() == 1) {
            append(out, withLead(std::move(parts.front()), QStringLiteral(" ")));
            return out;
        }
        Nodes args;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                args.push_back(makeToken(Tok::Comma, QStringLiteral(","), QString()));
            append(args, withLead(std::move(parts[i]), i > 0 ? QStringLiteral(" ") : QString()));
        }
        out.push_back(makeIdent(QStringLiteral("least")));
        out.push_back(makeGroup(std::move(args), QString()));
        return out;
    }
};

bool isAggregate(const Node& n)
{
    // A name alone is not enough: hasAggregate also requires a following argument group, so a
    // column called count is not taken for an aggregate.
    static const QSet<QString> names = {QStringLiteral("count"),  QStringLiteral("sum"),      QStringLiteral("avg"),
                                        QStringLiteral("min"),    QStringLiteral("max"),      QStringLiteral("listagg"),
                                        QStringLiteral("stddev"), QStringLiteral("variance"), QStringLiteral("median")};
    return n.type == Tok::Ident && names.contains(n.lower);
}

bool hasAggregate(const Nodes& selectList)
{
    bool found = false;
    scanShallow(selectList, [&](const Nodes& s, size_t i) {
        if (isAggregate(s[i]) && i + 1 < s.size() && s[i + 1].type == Tok::Group)
            found = true;
    });
    return found;
}

// The name a FROM item is referred to by: its alias, or else its table name.
QString exposedName(const Node* begin, const Node* end)
{
    // The last node of a FROM item is its name. After a dot it is the table part of schema.table;
    // otherwise it is an alias or the table itself, e.g. "emp e" gives e and "(select ...) ora_q1"
    // gives ora_q1. An item ending in a keyword or a non-name yields an empty name, which indexOf
    // never matches.
    if (begin == end)
        return {};
    const Node& last = *(end - 1);
    if (!isName(last))
        return {};
    if (end - begin >= 2 && (end - 2)->type == Tok::Dot)
        return nameKey(last); // schema.table
    if (last.type == Tok::Ident && isKeyword(last.lower))
        return {};
    return nameKey(last);
}

QString exposedName(const Nodes& item)
{
    return exposedName(item.data(), item.data() + item.size());
}

// What an outer-join term refers to.
struct TermRefs
{
    // Filled by collectRefs for one WHERE term. marked and qualified hold nameKey values, so they
    // compare with exposedName.
    QSet<QString> marked;    // qualifiers of the columns carrying (+)
    QSet<QString> qualified; // qualifiers of all column references
    bool unqualifiedColumn = false;
    bool unqualifiedMark = false;
    bool hasOr = false;
};

void collectRefs(const Nodes& seq, TermRefs& refs)
{
    // Subqueries are skipped and other groups are entered. A mark counts as qualified only in the
    // shape X.col(+), recording X. For a chain the qualifier is the name before the last one, so
    // s.t.col records t. Called names (followed by a group) are ignored, and i jumps to the
    // chain's end so its inner names are not counted again.
    for (size_t i = 0; i < seq.size(); ++i) {
        const Node& n = seq[i];
        if (n.type == Tok::Group) {
            if (!isQueryGroup(n))
                collectRefs(n.kids, refs);
            continue;
        }
        if (isKw(n, "or")) {
            refs.hasOr = true;
            continue;
        }
        if (n.type == Tok::Mark) {
            if (i >= 3 && isName(seq[i - 1]) && seq[i - 2].type == Tok::Dot && isName(seq[i - 3]))
                refs.marked.insert(nameKey(seq[i - 3]));
            else
                refs.unqualifiedMark = true;
            continue;
        }
        if (!isName(n) || (i > 0 && seq[i - 1].type == Tok::Dot))
            continue;
        size_t end = i;
        while (end + 2 < seq.size() && seq[end + 1].type == Tok::Dot && isName(seq[end + 2]))
            end += 2;
        const bool isFunction = end + 1 < seq.size() && seq[end + 1].type == Tok::Group;
        if (end > i) {
            if (!isFunction)
                refs.qualified.insert(nameKey(seq[end - 2]));
        } else if (!isFunction && !(n.type == Tok::Ident && isKeyword(n.lower))) {
            refs.unqualifiedColumn = true;
        }
        i = end;
    }
}

Nodes removeMarks(Nodes nodes)
{
    // Marks are removed on this level and in nested non-query groups; a subquery was already
    // translated as a block of its own, so its marks are left alone.
    Nodes out;
    out.reserve(nodes.size());
    for (Node& n : nodes) {
        if (n.type == Tok::Mark)
            continue;
        if (n.type == Tok::Group && !isQueryGroup(n))
            n.kids = removeMarks(std::move(n.kids));
        out.push_back(std::move(n));
    }
    return out;
}

// Drops "X." from X.col where X is one of the given names (ORDER BY over a wrapped block).
void stripQualifiers(Nodes& seq, const QSet<QString>& names)
{
    // Removes "X." when X is one of names, or any qualifier when names is empty. It skips a name
    // that itself follows a dot (b in a.b.c) and a qualified call X.f(...). Example: ORDER BY
    // e.sal becomes ORDER BY sal, keeping the original lead.
    for (size_t i = 0; i + 2 < seq.size(); ++i) {
        if (seq[i].type == Tok::Group) {
            stripQualifiers(seq[i].kids, names);
            continue;
        }
        if (isName(seq[i]) && seq[i + 1].type == Tok::Dot && isName(seq[i + 2]) &&
            !(i > 0 && seq[i - 1].type == Tok::Dot) && !(i + 3 < seq.size() && seq[i + 3].type == Tok::Group) &&
            (names.isEmpty() || names.contains(nameKey(seq[i])))) {
            const QString lead = seq[i].lead;
            seq.erase(seq.begin() + qsizetype(i), seq.begin() + qsizetype(i) + 2);
            seq[i].lead = lead;
        }
    }
    // The loop stops two nodes before the end, so groups in the last two positions are not reached
    // by it and are handled here.
    if (!seq.empty() && seq.back().type == Tok::Group)
        stripQualifiers(seq.back().kids, names);
    if (seq.size() >= 2 && seq[seq.size() - 2].type == Tok::Group)
        stripQualifiers(seq[seq.size() - 2].kids, names);
}

// An ORDER BY item without ASC/DESC/NULLS FIRST|LAST.
size_t orderItemCoreSize(const Nodes& item)
{
    // Example: "e.sal DESC NULLS LAST" loses NULLS LAST and then DESC, leaving a core of 3 nodes.
    size_t n = item.size();
    if (n >= 2 && isKw(item[n - 2], "nulls") && (isKw(item[n - 1], "first") || isKw(item[n - 1], "last")))
        n -= 2;
    if (n >= 1 && (isKw(item[n - 1], "asc") || isKw(item[n - 1], "desc")))
        n -= 1;
    return n;
}

bool isBareOrderItem(const Nodes& item)
{
    // Bare means a single name or a column number, e.g. "sal desc" or "2"; "e.sal" and "sal + 1"
    // are not bare.
    const size_t n = orderItemCoreSize(item);
    return n == 1 && (isName(item[0]) || item[0].type == Tok::Number);
}

// Translates one statement. processLevel enters every group before its own level, so inner query
// blocks are done before the blocks that contain them. The alias counter is per Translator, and
// each finish or call argument gets a fresh one, so generated ora_qN names are unique within one
// translated piece.
class Translator
{
public:
    void processLevel(Nodes& lv)
    {
        for (Node& n : lv)
            if (n.type == Tok::Group)
                processLevel(n.kids);
        rewriteExpressions(lv);
        // Words before the first SELECT on this level, such as INSERT INTO t (...) or WITH x AS
        // (...), stay as a prefix in front of the query. A level opening with a parenthesised
        // query starts at 0.
        size_t start = npos;
        for (size_t i = 0; i < lv.size(); ++i) {
            if (isKw(lv[i], "select")) {
                start = i;
                break;
            }
        }
        if (start == npos && !lv.empty() && isQueryGroup(lv.front()))
            start = 0;
        if (start != npos)
            processQuery(lv, start);
    }

private:
    int m_aliases = 0;

    Node newAlias() { return makeIdent(QStringLiteral("ora_q%1").arg(++m_aliases)); }

    void processQuery(Nodes& lv, size_t start)
    {
        Nodes prefix(std::make_move_iterator(lv.begin()), std::make_move_iterator(lv.begin() + qsizetype(start)));
        // branches[k] holds the k-th query and ops[k - 1] the set operator in front of it,
        // including a following ALL or DISTINCT.
        std::vector<Nodes> branches(1);
        std::vector<Nodes> ops;
        for (size_t i = start; i < lv.size(); ++i) {
            Node& n = lv[i];
            if (isKw(n, "union") || isKw(n, "intersect") || isKw(n, "except")) {
                Nodes op{std::move(n)};
                if (i + 1 < lv.size() && (isKw(lv[i + 1], "all") || isKw(lv[i + 1], "distinct")))
                    op.push_back(std::move(lv[++i]));
                ops.push_back(std::move(op));
                branches.emplace_back();
                continue;
            }
            branches.back().push_back(std::move(n));
        }
        // Every node has moved on: let the level's array go before the branches are worked on, so that a long
        // statement holds as few copies of its node arrays as possible.
        Nodes().swap(lv);
        const bool compound = branches.size() > 1;
        Nodes orderTail;
        // In a compound query an ORDER BY at the end of the last branch sorts the whole result, so
        // it is cut off before the branches are worked on and put back after.
        if (compound) {
            Nodes& last = branches.back();
            for (size_t i = 0; i + 1 < last.size(); ++i) {
                if (isKw(last[i], "order") && isKw(last[i + 1], "by")) {
                    orderTail.assign(std::make_move_iterator(last.begin() + qsizetype(i)),
                                     std::make_move_iterator(last.end()));
                    last.erase(last.begin() + qsizetype(i), last.end());
                    break;
                }
            }
        }
        for (Nodes& b : branches) {
            if (b.empty())
                fail(QStringLiteral("a set operation (UNION, MINUS, ...) lacks a query on one side"));
            // A parenthesised branch was already handled by the recursion in processLevel; only
            // bare SELECT branches are processed here. compound tells processSelect to
            // parenthesise a branch that gains a LIMIT.
            if (isKw(b.front(), "select"))
                b = processSelect(std::move(b), compound);
        }
        Nodes query;
        for (size_t k = 0; k < branches.size(); ++k) {
            if (k > 0)
                append(query, std::move(ops[k - 1]));
            append(query, std::move(branches[k]));
        }
        if (!orderTail.empty()) {
            // A compound query sorts by output columns only; sort expressions need a wrapper.
            const std::vector<Nodes> items = splitCommas(Nodes(orderTail.begin() + 2, orderTail.end()));
            const bool bare = std::all_of(items.begin(), items.end(), isBareOrderItem);
            if (bare) {
                append(query, std::move(orderTail));
            } else {
                // The result is SELECT * FROM (query) ora_qN ORDER BY ..., and every qualifier is
                // stripped because the sort now reads columns of the derived table. Example: a
                // union ordered by e.sal + 1 gets ORDER BY sal + 1 outside.
                stripQualifiers(orderTail, {});
                Nodes wrapped{makeIdent(QStringLiteral("SELECT"), query.front().lead),
                              makeToken(Tok::Op, QStringLiteral("*")), makeIdent(QStringLiteral("FROM")),
                              makeGroup(withLead(std::move(query), QString())), newAlias()};
                append(wrapped, std::move(orderTail));
                query = std::move(wrapped);
            }
        }
        lv = std::move(prefix);
        append(lv, std::move(query));
    }

    Nodes processSelect(Nodes b, bool inSetOp)
    {
        // Clause positions on this level.
        size_t headEnd = 1;
        // UNIQUE is written as DISTINCT; headEnd marks where the select list begins.
        if (b.size() > 1 && (isKw(b[1], "distinct") || isKw(b[1], "unique") || isKw(b[1], "all"))) {
            if (isKw(b[1], "unique"))
                b[1] = makeIdent(QStringLiteral("DISTINCT"), b[1].lead);
            headEnd = 2;
        }
        const bool distinct = headEnd == 2 && isKw(b[1], "distinct");
        size_t from = npos, where = npos, group = npos, having = npos, order = npos, tail = npos;
        // Only this level's top-level words are seen, since anything in parentheses is a group,
        // and the first occurrence of each clause wins. A FROM directly after DISTINCT belongs to
        // IS DISTINCT FROM; b[i - 1] is valid because headEnd is at least 1.
        for (size_t i = headEnd; i < b.size(); ++i) {
            const Node& n = b[i];
            if (n.type != Tok::Ident)
                continue;
            const bool nextBy = i + 1 < b.size() && isKw(b[i + 1], "by");
            if (n.lower == QLatin1String("from") && from == npos && !isKw(b[i - 1], "distinct"))
                from = i;
            else if (n.lower == QLatin1String("where") && where == npos)
                where = i;
            else if (n.lower == QLatin1String("group") && nextBy && group == npos)
                group = i;
            else if (n.lower == QLatin1String("having") && having == npos)
                having = i;
            else if (n.lower == QLatin1String("order") && nextBy && order == npos)
                order = i;
            else if ((n.lower == QLatin1String("connect") && nextBy) ||
                     (n.lower == QLatin1String("start") && i + 1 < b.size() && isKw(b[i + 1], "with")))
                fail(QStringLiteral("hierarchical queries (CONNECT BY) are not supported"));
            else if (n.lower == QLatin1String("into") && from == npos)
                fail(QStringLiteral("SELECT ... INTO is not supported"));
            else if (tail == npos &&
                     ((n.lower == QLatin1String("for") && i + 1 < b.size() && isKw(b[i + 1], "update")) ||
                      n.lower == QLatin1String("limit") || n.lower == QLatin1String("offset") ||
                      n.lower == QLatin1String("fetch")))
                tail = i;
        }
        const size_t marks[] = {from, where, group, having, order, tail};
        // A clause runs to the nearest later clause start of any kind, so clauses written in any
        // order get the right bounds. Example: SELECT a FROM t WHERE x ORDER BY a gives FROM at
        // 3..5, WHERE at 5..7 and ORDER BY from 7 to the end.
        auto sliceEnd = [&](size_t startPos) {
            size_t end = b.size();
            for (size_t m : marks)
                if (m != npos && m > startPos && m < end)
                    end = m;
            return end;
        };
        auto slice = [&](size_t startPos) {
            if (startPos == npos)
                return Nodes();
            return Nodes(std::make_move_iterator(b.begin() + qsizetype(startPos)),
                         std::make_move_iterator(b.begin() + qsizetype(sliceEnd(startPos))));
        };
        Nodes head(std::make_move_iterator(b.begin()), std::make_move_iterator(b.begin() + qsizetype(headEnd)));
        Nodes selectList(std::make_move_iterator(b.begin() + qsizetype(headEnd)),
                         std::make_move_iterator(b.begin() + qsizetype(sliceEnd(headEnd - 1))));
        Nodes fromClause = slice(from), whereClause = slice(where), groupClause = slice(group),
              havingClause = slice(having), orderClause = slice(order), tailClause = slice(tail);
        Nodes().swap(b); // everything has moved into the clauses

        // Derived tables need an alias here.
        for (size_t i = 1; i < fromClause.size(); ++i) {
            if (!isQueryGroup(fromClause[i]))
                continue;
            const bool next = i + 1 < fromClause.size();
            if (!next || fromClause[i + 1].type == Tok::Comma ||
                (fromClause[i + 1].type == Tok::Ident && isKeyword(fromClause[i + 1].lower) &&
                 !isKw(fromClause[i + 1], "as"))) {
                fromClause.insert(fromClause.begin() + qsizetype(i) + 1, newAlias());
            }
        }

        std::vector<Conjunct> terms;
        // The WHERE keyword is set aside and the body is split into terms; whereClause keeps only
        // the keyword so the rebuild below can reuse it.
        if (!whereClause.empty()) {
            Node whereKeyword = std::move(whereClause.front());
            whereClause.erase(whereClause.begin());
            terms = splitAnd(std::move(whereClause));
            whereClause = Nodes{std::move(whereKeyword)};
        }
        bool whereChanged = false;

        // rownum conditions become a row limit.
        RowLimit limit;
        // Each rownum term is dropped from WHERE. Numeric limits combine by minimum, so rownum <=
        // 10 AND rownum < 5 gives 4, and an always-true term (-1) disappears without setting a
        // limit.
        for (Conjunct& t : terms) {
            if (const auto l = rownumLimit(t.nodes)) {
                if (*l >= 0)
                    limit.number = limit.number < 0 ? *l : std::min(limit.number, *l);
                t.keep = false;
                whereChanged = true;
            } else if (auto e = rownumBindLimit(t.nodes)) {
                limit.expressions.push_back(std::move(*e));
                t.keep = false;
                whereChanged = true;
            }
        }
        // rownum in the select list numbers the rows in the order they are produced.
        mutateShallow(selectList, [](Nodes& s, size_t i) {
            // A rownum that is not after a dot (t.rownum is a column) becomes row_number() OVER
            // (); subqueries are not entered because they are blocks of their own.
            if (isRownum(s[i]) && !(i > 0 && s[i - 1].type == Tok::Dot)) {
                const QString lead = s[i].lead;
                s[i] = makeIdent(QStringLiteral("row_number"), lead);
                s.insert(s.begin() + qsizetype(i) + 1, makeGroup({}, QString()));
                s.insert(s.begin() + qsizetype(i) + 2, makeIdent(QStringLiteral("OVER")));
                s.insert(s.begin() + qsizetype(i) + 3, makeGroup({}));
            }
        });

        QSet<QString> itemNames;
        // Collects the exposed name of each comma-separated FROM item; stripQualifiers uses them
        // when an ORDER BY moves outside a limited block.
        for (size_t i = 1, begin = 1; i <= fromClause.size(); ++i) {
            if (i == fromClause.size() || fromClause[i].type == Tok::Comma) {
                itemNames.insert(exposedName(fromClause.data() + begin, fromClause.data() + i));
                begin = i + 1;
            }
        }

        // Only terms still kept are checked, so rownum terms never count; marks inside subqueries
        // do not count either.
        bool hasOuterJoin = false;
        for (const Conjunct& t : terms)
            if (t.keep && containsShallow(t.nodes, isMark))
                hasOuterJoin = true;
        if (hasOuterJoin) {
            // fromClause still includes the FROM keyword, so a size below 2 means no tables.
            if (fromClause.size() < 2)
                fail(QStringLiteral("an outer join (+) needs the tables in a FROM list"));
            whereChanged = true;
            Node fromKeyword = std::move(fromClause.front());
            fromClause.erase(fromClause.begin());
            fromClause = outerJoins(std::move(fromKeyword), splitCommas(std::move(fromClause)), terms);
        }

        if (!whereClause.empty()) {
            // Unchanged terms come back exactly as written; a changed WHERE is written plainly.
            Nodes rebuilt;
            // The first kept term receives the WHERE keyword even if it originally followed an
            // AND. An untouched WHERE reuses each original AND and spacing; a changed one gets
            // fresh ANDs and single spaces. If no term is kept, the WHERE clause disappears: WHERE
            // rownum < 10 leaves none.
            for (Conjunct& t : terms) {
                if (!t.keep)
                    continue;
                if (rebuilt.empty())
                    rebuilt.push_back(std::move(whereClause.front()));
                else if (whereChanged || t.separator.text.isEmpty())
                    rebuilt.push_back(makeIdent(QStringLiteral("and")));
                else
                    rebuilt.push_back(std::move(t.separator));
                append(rebuilt, whereChanged ? withLead(std::move(t.nodes), QStringLiteral(" ")) : std::move(t.nodes));
            }
            whereClause = std::move(rebuilt);
        }

        // A LIMIT would count output groups or distinct rows, while rownum counts rows before
        // grouping, so these combinations are refused rather than translated with a different
        // meaning.
        if (limit.isSet() && (!groupClause.empty() || !havingClause.empty() || distinct || hasAggregate(selectList)))
            fail(QStringLiteral("ROWNUM together with GROUP BY, DISTINCT or aggregates is not supported"));

        if (limit.isSet() && !orderClause.empty()) {
            // The row limit applies before sorting: limit the block, then sort its output.
            if (!tailClause.empty())
                fail(QStringLiteral("ROWNUM together with ORDER BY and FOR UPDATE is not supported"));
            // rownum picks rows before sorting, so the inner block gets the LIMIT and the outer
            // query sorts. Example: SELECT a FROM t WHERE rownum <= 3 ORDER BY a becomes SELECT *
            // FROM (SELECT a FROM t LIMIT 3) ora_q1 ORDER BY a. GROUP BY and HAVING are known to
            // be empty here because of the check above.
            Nodes inner = std::move(head);
            append(inner, std::move(selectList));
            append(inner, std::move(fromClause));
            append(inner, std::move(whereClause));
            append(inner, limit.clause());
            // The outer query sees only output columns, so qualifiers naming this block's FROM
            // items are removed from the ORDER BY.
            stripQualifiers(orderClause, itemNames);
            const QString lead = inner.front().lead;
            Nodes out{makeIdent(QStringLiteral("SELECT"), lead), makeToken(Tok::Op, QStringLiteral("*")),
                      makeIdent(QStringLiteral("FROM")), makeGroup(withLead(std::move(inner), QString())), newAlias()};
            append(out, std::move(orderClause));
            // Inside a set operation, a branch carrying its own ORDER BY or LIMIT must be
            // parenthesised.
            if (inSetOp)
                return Nodes{makeGroup(withLead(std::move(out), QString()), lead)};
            return out;
        }

        // Only this unwrapped path rewrites aliases; the wrapped path sorts the derived table,
        // whose columns already carry the alias names.
        if (!orderClause.empty())
            resolveOrderAliases(selectList, orderClause);

        Nodes out = std::move(head);
        append(out, std::move(selectList));
        append(out, std::move(fromClause));
        append(out, std::move(whereClause));
        append(out, std::move(groupClause));
        append(out, std::move(havingClause));
        append(out, std::move(orderClause));
        // The LIMIT goes after ORDER BY and before the tail clause (FOR UPDATE, LIMIT, OFFSET,
        // FETCH).
        if (limit.isSet())
            append(out, limit.clause());
        append(out, std::move(tailClause));
        if (limit.isSet() && inSetOp) {
            const QString lead = out.front().lead;
            return Nodes{makeGroup(withLead(std::move(out), QString()), lead)};
        }
        return out;
    }

    // Comma joins with (+) terms → one left-deep chain of CROSS JOIN / LEFT JOIN ... ON.
    static Nodes outerJoins(Node fromKeyword, std::vector<Nodes> items, std::vector<Conjunct>& terms)
    {
        // Turns a comma FROM list plus (+) terms into a left-deep chain of joins. Each item's
        // exposed name identifies it in the terms, and the conditions whose columns carry (+)
        // become ON clauses. The items are ordered so that every item comes after the items it
        // depends on.
        for (const Nodes& item : items)
            for (const Node& n : item)
                if (isKw(n, "join"))
                    fail(QStringLiteral("outer joins with (+) cannot be mixed with JOIN syntax"));
        const int count = int(items.size());
        std::vector<QString> names(count);
        for (int k = 0; k < count; ++k)
            names[k] = exposedName(items[k]);
        auto indexOf = [&](const QString& name) {
            for (int k = 0; k < count; ++k)
                if (!names[k].isEmpty() && names[k] == name)
                    return k;
            return -1;
        };

        // on[k] holds the ON conditions of item k with their term index, so the original order can
        // be restored; deps[k] lists the items that must be joined before k.
        std::vector<std::vector<std::pair<size_t, Nodes>>> on(count);
        std::vector<QSet<int>> deps(count);
        std::vector<std::pair<size_t, int>> constantTerms; // (term index, item)
        for (size_t ti = 0; ti < terms.size(); ++ti) {
            Conjunct& t = terms[ti];
            if (!t.keep || !containsShallow(t.nodes, isMark))
                continue;
            TermRefs refs;
            collectRefs(t.nodes, refs);
            if (refs.hasOr)
                fail(QStringLiteral("an outer join (+) cannot be combined with OR"));
            if (refs.unqualifiedMark)
                fail(QStringLiteral("the column marked with (+) must be written with its table alias"));
            if (refs.marked.size() > 1)
                fail(QStringLiteral("one condition can outer-join only one table"));
            // marked is not empty here: the term contains a mark, and none was unqualified.
            // containsShallow and collectRefs both descend the same non-query groups.
            const QString markedName = *refs.marked.constBegin();
            const int nullSide = indexOf(markedName);
            if (nullSide < 0)
                fail(QStringLiteral("the outer join (+) refers to \"%1\", which is not in the FROM list")
                         .arg(markedName));
            QSet<int> partners;
            for (const QString& q : refs.qualified) {
                const int k = indexOf(q);
                if (k >= 0 && k != nullSide)
                    partners.insert(k);
            }
            // Example: FROM a, b WHERE b.x(+) = y, with y unqualified, makes b depend on a. With b
            // listed first there is nothing before it, so the statement fails.
            if (partners.isEmpty() && refs.unqualifiedColumn) {
                // A column of unknown table: assume it comes from the items listed before.
                if (nullSide == 0)
                    fail(QStringLiteral("cannot tell which table the outer join (+) on \"%1\" depends on; "
                                        "write the other columns with their table alias")
                             .arg(markedName));
                for (int k = 0; k < nullSide; ++k)
                    partners.insert(k);
            }
            t.nodes = removeMarks(std::move(t.nodes));
            // A term such as b.k(+) = 1 names no partner; it waits until it is known whether b
            // gets ON conditions from other terms.
            if (partners.isEmpty()) {
                constantTerms.emplace_back(ti, nullSide);
                continue;
            }
            on[nullSide].emplace_back(ti, std::move(t.nodes));
            deps[nullSide].unite(partners);
            t.keep = false;
        }
        // A (+) term with constants only belongs to the join when the table is joined at all;
        // otherwise (a correlated subquery) it is a plain filter.
        for (const auto& [ti, k] : constantTerms) {
            // Example: FROM a, b WHERE a.id = b.id(+) AND b.k(+) = 1 gives b both conditions, in
            // written order: ON a.id = b.id AND b.k = 1.
            if (!on[k].empty()) {
                on[k].emplace_back(ti, std::move(terms[ti].nodes));
                terms[ti].keep = false;
            }
        }

        std::vector<int> order;
        std::vector<bool> placed(count, false);
        // A dependency order: each round picks the lowest-index unplaced item whose dependencies
        // are all placed, so FROM order is kept where possible. Example: a, b, c with b depending
        // on c gives a, c, b. Two items each outer-joined to the other never become ready, which
        // is reported as a cycle.
        while (int(order.size()) < count) {
            int next = -1;
            for (int k = 0; k < count && next < 0; ++k) {
                if (placed[k])
                    continue;
                bool ready = true;
                for (int d : deps[k])
                    ready = ready && placed[d];
                if (ready)
                    next = k;
            }
            if (next < 0)
                fail(QStringLiteral("the outer joins (+) form a cycle"));
            placed[next] = true;
            order.push_back(next);
        }

        Nodes out{std::move(fromKeyword)};
        for (size_t pos = 0; pos < order.size(); ++pos) {
            const int k = order[pos];
            // The first item placed never has ON conditions, since any item with one has at least
            // one dependency. Later items without conditions join by CROSS JOIN, and their plain
            // conditions stay in WHERE.
            if (pos == 0) {
                append(out, withLead(std::move(items[k]), QStringLiteral(" ")));
                continue;
            }
            const bool outer = !on[k].empty();
            out.push_back(makeIdent(outer ? QStringLiteral("LEFT JOIN") : QStringLiteral("CROSS JOIN")));
            append(out, withLead(std::move(items[k]), QStringLiteral(" ")));
            if (!outer)
                continue;
            auto conditions = std::move(on[k]);
            std::sort(conditions.begin(), conditions.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t c = 0; c < conditions.size(); ++c) {
                out.push_back(makeIdent(c == 0 ? QStringLiteral("ON") : QStringLiteral("AND")));
                append(out, withLead(std::move(conditions[c].second), QStringLiteral(" ")));
            }
        }
        return out;
    }

    // Replaces alias names by their expressions; a replacement is not searched again, so an alias
    // whose expression mentions a column of the same name stays finite.
    static void substituteAliases(Nodes& seq, const QHash<QString, Nodes>& aliases)
    {
        // Qualified names, qualifiers and called names are skipped. A hit is replaced by a
        // parenthesised copy of the expression, e.g. total * 2 with "a + b total" becomes (a + b)
        // * 2. The replacement is one node for one, so the sequence keeps its length.
        for (size_t i = 0; i < seq.size(); ++i) {
            Node& n = seq[i];
            if (n.type == Tok::Group) {
                if (!isQueryGroup(n))
                    substituteAliases(n.kids, aliases);
                continue;
            }
            if (!isName(n) || (i > 0 && seq[i - 1].type == Tok::Dot))
                continue;
            if (i + 1 < seq.size() && (seq[i + 1].type == Tok::Dot || seq[i + 1].type == Tok::Group))
                continue;
            const auto it = aliases.constFind(nameKey(n));
            if (it != aliases.constEnd())
                n = makeGroup(withLead(it.value(), QString()), n.lead);
        }
    }

    // A select-list alias used inside an ORDER BY expression stands for its expression.
    static void resolveOrderAliases(const Nodes& selectList, Nodes& orderClause)
    {
        // An item ends in an alias when its last name follows AS or something that can end an
        // expression: a quoted name, number, string, group, non-keyword name or END. "x total"
        // therefore maps total to x, while in "a - b" the b is a column. An alias equal to its own
        // column, as in "sal sal" or "e.sal sal", is not recorded.
        QHash<QString, Nodes> aliases;
        for (const Nodes& item : splitCommas(selectList)) {
            if (item.size() < 2 || !isName(item.back()))
                continue;
            if (item.back().type == Tok::Ident && isKeyword(item.back().lower))
                continue;
            const Node& before = item[item.size() - 2];
            const bool endsExpression =
                before.type == Tok::Quoted || before.type == Tok::Number || before.type == Tok::String ||
                before.type == Tok::Group ||
                (before.type == Tok::Ident && (!isKeyword(before.lower) || isKw(before, "end")));
            if (!isKw(before, "as") && !endsExpression)
                continue; // "a - b": b is a column, not an alias
            Nodes expr(item.begin(), item.end() - 1);
            if (!expr.empty() && isKw(expr.back(), "as"))
                expr.pop_back();
            const QString alias = nameKey(item.back());
            if (expr.empty() || (isName(expr.back()) && nameKey(expr.back()) == alias &&
                                 (expr.size() == 1 || (expr.size() == 3 && expr[1].type == Tok::Dot))))
                continue;
            aliases.insert(alias, expr);
        }
        if (aliases.isEmpty() || orderClause.size() < 3)
            return;
        // Items start after ORDER BY. Bare items are left for PostgreSQL to resolve against output
        // names; because substitution keeps each item's length, the edited copy fits back over the
        // same positions.
        size_t begin = 2;
        while (begin < orderClause.size()) {
            size_t end = begin;
            while (end < orderClause.size() && orderClause[end].type != Tok::Comma)
                ++end;
            Nodes item(orderClause.begin() + qsizetype(begin), orderClause.begin() + qsizetype(end));
            if (!isBareOrderItem(item)) {
                substituteAliases(item, aliases);
                std::copy(item.begin(), item.end(), orderClause.begin() + qsizetype(begin));
            }
            begin = end + 1;
        }
    }
};

// Anything the rules above did not place is an error rather than a PostgreSQL syntax error.
void checkLeftovers(const Nodes& nodes)
{
    // After translation, any (+) or rownum still present was not consumed by a supported pattern
    // and becomes a DialectError; a rownum after a dot is a column and passes.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        if (n.type == Tok::Group)
            checkLeftovers(n.kids);
        else if (n.type == Tok::Mark)
            fail(QStringLiteral("the outer-join marker (+) is supported only in the WHERE clause of a query"));
        else if (isRownum(n) && !(i > 0 && nodes[i - 1].type == Tok::Dot))
            fail(QStringLiteral("ROWNUM is supported only in the select list and as 'rownum < n', 'rownum <= n' "
                                "or 'rownum = 1' joined by AND in a WHERE clause"));
    }
}

Statement finish(Nodes& nodes)
{
    // DELETE t WHERE ... gets the FROM that PostgreSQL requires.
    if (nodes.size() > 1 && isKw(nodes[0], "delete") && !isKw(nodes[1], "from")) // DELETE table WHERE ...
        nodes.insert(nodes.begin() + 1, makeIdent(QStringLiteral("FROM")));
    Translator().processLevel(nodes);
    checkLeftovers(nodes);
    Statement st;
    // Binds are numbered while writing; st.binds keeps their names in the order the numbering gave
    // them.
    BindNumbering numbering;
    write(nodes, st.sql, &numbering);
    st.sql = st.sql.trimmed();
    st.binds = numbering.names;
    return st;
}

bool isStatementKeyword(const Node& n)
{
    static const QSet<QString> words = {QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
                                        QStringLiteral("delete"), QStringLiteral("merge"),  QStringLiteral("with"),
                                        QStringLiteral("lock")};
    // Used by parseCall so a statement is never taken for a procedure call, and by translateBlock
    // to accept a piece as SQL.
    return n.type == Tok::Ident && words.contains(n.lower);
}

// name[.name[.name]][(args)] and nothing else; nullopt when the text is not of that form.
std::optional<ProcedureCall> parseCall(const Nodes& nodes)
{
    // The dotted name is read with its raw text; resolveProcedure parses it again and limits it to
    // three parts. Anything after the optional argument group means the text is not a call. A lone
    // bind argument is passed as ":name" so callStatement can recognise it; any other argument is
    // translated on its own like an expression.
    if (nodes.empty() || !isName(nodes[0]) || isStatementKeyword(nodes[0]))
        return std::nullopt;
    size_t i = 0;
    QString name = nodes[0].text;
    while (i + 2 < nodes.size() && nodes[i + 1].type == Tok::Dot && isName(nodes[i + 2])) {
        name += QLatin1Char('.') + nodes[i + 2].text;
        i += 2;
    }
    ++i;
    const Node* args = nullptr;
    if (i < nodes.size() && nodes[i].type == Tok::Group)
        args = &nodes[i++];
    if (i != nodes.size())
        return std::nullopt;
    QStringList argTexts;
    if (args && !args->kids.empty()) {
        for (Nodes arg : splitCommas(args->kids)) {
            if (arg.empty())
                fail(QStringLiteral("the call of %1 has an empty argument").arg(name));
            if (arg.size() == 1 && arg[0].type == Tok::Bind) {
                argTexts << QLatin1Char(':') + arg[0].text;
                continue;
            }
            Translator().processLevel(arg);
            checkLeftovers(arg);
            QString text;
            write(arg, text, nullptr);
            argTexts << text.trimmed();
        }
    }
    return Rewriter::resolveProcedure(name, argTexts);
}

void dropTrailingSemicolons(Nodes& nodes)
{
    // A trailing "/" operator token is dropped just like ";", repeatedly, so "...; /" is cleared
    // as well.
    while (!nodes.empty() && (nodes.back().type == Tok::Semicolon ||
                              (nodes.back().type == Tok::Op && nodes.back().text == QLatin1String("/"))))
        nodes.pop_back();
}

bool isCommit(const Nodes& nodes)
{
    // Only COMMIT or COMMIT WORK; any further words make it something else.
    return !nodes.empty() && isKw(nodes[0], "commit") &&
           (nodes.size() == 1 || (nodes.size() == 2 && isKw(nodes[1], "work")));
}

Translation translateBlock(Nodes nodes)
{
    // nodes[0] is BEGIN and the last node END. The pieces between them are split at ';', so a
    // final statement without ';' leaves a non-empty last piece and fails.
    if (nodes.size() < 2 || !isKw(nodes.back(), "end"))
        fail(QStringLiteral("a BEGIN block must end with END"));
    std::vector<Nodes> pieces(1);
    for (size_t i = 1; i + 1 < nodes.size(); ++i) {
        if (nodes[i].type == Tok::Semicolon)
            pieces.emplace_back();
        else
            pieces.back().push_back(std::move(nodes[i]));
    }
    if (!pieces.back().empty())
        fail(QStringLiteral("the last statement before END needs a ';'"));
    Translation t;
    t.kind = Translation::Kind::Block;
    for (Nodes& piece : pieces) {
        // Empty pieces, NULL statements and COMMIT are skipped. An assignment with := is refused,
        // since only SQL statements and calls are translated.
        if (piece.empty() || (piece.size() == 1 && isKw(piece[0], "null")) || isCommit(piece))
            continue;
        for (const Node& n : piece)
            if (n.type == Tok::Op && n.text == QLatin1String(":="))
                fail(QStringLiteral("only SQL statements and procedure calls can stand between BEGIN and END"));
        if (auto call = parseCall(piece)) {
            t.blockStatements.append(Rewriter::callStatement(*call));
            t.calls.append(*call);
            continue;
        }
        if (!isStatementKeyword(piece[0]))
            fail(QStringLiteral("only SQL statements and procedure calls can stand between BEGIN and END"));
        t.blockStatements.append(finish(piece));
    }
    // A block holding exactly one call and nothing else is reported as a single Call, e.g. BEGIN
    // p(:a); COMMIT; END.
    if (t.blockStatements.size() == 1 && t.calls.size() == 1) {
        t.kind = Translation::Kind::Call;
        t.statement = t.blockStatements.takeFirst();
    }
    return t;
}

bool isPlainPgName(const QString& name)
{
    // Lower-case names that start with a letter or underscore are written bare; quoteName quotes
    // anything else, doubling inner quotes: My Pkg becomes "My Pkg".
    thread_local const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString quoteName(const QString& name)
{
    if (isPlainPgName(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// ---- What the server runs at all ----
//
// The client sends queries, INSERT/UPDATE/DELETE/MERGE, blocks of those, procedure calls and a lone COMMIT;
// nothing else reaches the database. Names are checked anywhere in the text (sub-queries and call arguments
// included), so a function of the server's administration cannot hide inside an allowed statement. The
// database backs this with revoked privileges; this check gives the clear message and keeps the pooled
// connection usable.

[[noreturn]] void refuse(const QString& what)
{
    // A separate exception type from DialectError, so callers can tell a refused statement from
    // one that cannot be translated.
    throw PolicyError(QStringLiteral("The data server does not run this statement: %1.").arg(what));
}

// Server functions that act on other sessions, the server's settings or files, take session-level locks,
// or run SQL text given as a string.
bool isRefusedFunction(const QString& name)
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* n : {"set_config", "query_to_xml", "query_to_xmlschema", "query_to_xml_and_xmlschema",
                              "cursor_to_xml", "cursor_to_xmlschema", "loread", "lowrite", "dblink",
                              "dblink_exec", "dblink_connect", "dblink_connect_u", "dblink_send_query"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    // Names come lower-cased from checkNames and resolveProcedure; every lo_ name is refused along
    // with the listed ones.
    return names.contains(name) || name.startsWith(QLatin1String("lo_"));
}

// Schemas the client never names: the catalogs, and orafce's file access and inter-session channels.
bool isRefusedSchema(const QString& name)
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* n : {"pg_catalog", "pg_toast", "information_schema", "utl_file", "dbms_pipe", "dbms_alert",
                              "dbms_sql", "carrowen_auth", "hb_meta", "hb_demo"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names.contains(name);
}

void checkNames(const Nodes& nodes)
{
    // Walks the whole tree, subqueries and call arguments included, unlike the Translator's
    // shallow scans. Keys are lowered even for quoted names, so "PG_CATALOG" matches too.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        if (n.type == Tok::Group) {
            checkNames(n.kids);
            continue;
        }
        if (!isName(n))
            continue;
        const QString key = nameKey(n).toLower();
        const bool qualifier = i + 1 < nodes.size() && nodes[i + 1].type == Tok::Dot;
        const bool called = i + 1 < nodes.size() && nodes[i + 1].type == Tok::Group;
        // Every pg_ object is the server's own (catalogs, statistics, administration functions); waiting is
        // harmless and bounded by the statement timeout.
        if (key.startsWith(QLatin1String("pg_")) && !(called && key == QLatin1String("pg_sleep")))
            refuse(QStringLiteral("it uses %1").arg(n.text));
        // A schema is refused only when used as a qualifier, and a function only when called; pg_
        // names are refused in any position except a call of pg_sleep.
        if (qualifier && isRefusedSchema(key))
            refuse(QStringLiteral("it uses the schema %1").arg(n.text));
        if (called && isRefusedFunction(key))
            refuse(QStringLiteral("it calls %1").arg(n.text));
    }
}

void checkStatementKind(const Nodes& nodes)
{
    // nodes is not empty here, since translateUncached rejects an empty statement first. Only the
    // first word is judged; what follows is left to checkNames and the translation.
    const Node& first = nodes.front();
    if (first.type == Tok::Group && isQueryGroup(first))
        return;
    static const QSet<QString> allowed = [] {
        QSet<QString> set;
        for (const char* w : {"select", "with", "insert", "update", "delete", "merge", "lock", "begin", "commit",
                              "call", "exec", "execute", "declare"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    if (first.type == Tok::Ident && allowed.contains(first.lower))
        return;
    const QString word = first.type == Tok::Ident ? first.text.toUpper() : first.text;
    refuse(QStringLiteral("%1 statements are not accepted (only queries, INSERT, UPDATE, DELETE, blocks of "
                          "them and procedure calls)")
               .arg(word));
}

} // namespace

QString ProcedureCall::qualifiedName() const
{
    // Both parts are quoted only when needed, e.g. pkg."Do It".
    return quoteName(schema) + QLatin1Char('.') + quoteName(name);
}

// recent keeps entries in use order and index maps each text to its list node. std::list iterators
// stay valid across splice and other insertions, so moving an entry to the front never invalidates
// index.
struct Rewriter::Cache
{
    using Entry = std::pair<QString, Translation>;
    int capacity = 0;
    QMutex mutex;
    std::list<Entry> recent; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index;
};

Rewriter::Rewriter(int cacheCapacity) : m_cache(std::make_unique<Cache>())
{
    // At least one entry, even for a capacity of zero or less.
    m_cache->capacity = qMax(1, cacheCapacity);
}

Rewriter::~Rewriter() = default;

// A hit moves the entry to the front and returns a copy. Translation runs outside the lock, so
// different texts do not wait for each other; two threads missing the same text both translate it
// and only the first insert is kept. A failed translation throws past this function and is never
// cached.
Translation Rewriter::translate(const QString& oracleSql) const
{
    {
        QMutexLocker lock(&m_cache->mutex);
        const auto it = m_cache->index.constFind(oracleSql);
        if (it != m_cache->index.constEnd()) {
            m_cache->recent.splice(m_cache->recent.begin(), m_cache->recent, it.value());
            return it.value()->second;
        }
    }
    Translation t = translateUncached(oracleSql);
    // The cache is bounded by entries; very long texts would make it unbounded in bytes.
    constexpr qsizetype kMaxCachedChars = 64 * 1024;
    // Very long texts are translated and returned but never stored.
    if (oracleSql.size() > kMaxCachedChars)
        return t;
    QMutexLocker lock(&m_cache->mutex);
    if (!m_cache->index.contains(oracleSql)) {
        m_cache->recent.emplace_front(oracleSql, t);
        m_cache->index.insert(oracleSql, m_cache->recent.begin());
        // Evicts the least recently used entry once the list is over capacity.
        if (int(m_cache->recent.size()) > m_cache->capacity) {
            m_cache->index.remove(m_cache->recent.back().first);
            m_cache->recent.pop_back();
        }
    }
    return t;
}

Translation Rewriter::translateUncached(const QString& oracleSql)
{
    // The policy checks run on the whole text before any branching, so blocks and calls are
    // checked as well as single statements.
    Nodes nodes = parse(oracleSql);
    dropTrailingSemicolons(nodes);
    if (nodes.empty())
        fail(QStringLiteral("the statement is empty"));
    checkStatementKind(nodes);
    checkNames(nodes);
    const Node& first = nodes.front();
    if (isKw(first, "begin"))
        return translateBlock(std::move(nodes));
    if (isKw(first, "declare"))
        fail(QStringLiteral("blocks with DECLARE are not supported"));
    Translation t;
    if (isCommit(nodes)) {
        t.kind = Translation::Kind::Commit;
        return t;
    }
    // A ';' still present after the trailing ones were dropped means several statements outside a
    // block.
    for (const Node& n : nodes)
        if (n.type == Tok::Semicolon)
            fail(QStringLiteral("send one statement at a time, or several between BEGIN and END"));
    if (isKw(first, "call") || isKw(first, "exec") || isKw(first, "execute")) {
        // The CALL, EXEC or EXECUTE word is dropped, and the rest must be exactly one call.
        const auto call = parseCall(Nodes(nodes.begin() + 1, nodes.end()));
        if (!call)
            fail(QStringLiteral("%1 needs a procedure name and its arguments").arg(first.text.toUpper()));
        t.kind = Translation::Kind::Call;
        t.calls.append(*call);
        t.statement = callStatement(*call);
        return t;
    }
    const bool query = isKw(first, "select") || isKw(first, "with") || isQueryGroup(first);
    t.kind = query ? Translation::Kind::Query : Translation::Kind::Exec;
    t.statement = finish(nodes);
    return t;
}

ProcedureCall Rewriter::resolveProcedure(const QString& name, const QStringList& args)
{
    Nodes nodes;
    try {
        // A name that does not parse is treated like one with the wrong shape below. The parts
        // must alternate name, dot, name: an odd node count, one to three parts, and no empty part
        // such as the quoted name "".
        nodes = parse(name);
    } catch (const DialectError&) {
        nodes.clear();
    }
    QStringList parts;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const bool wantName = i % 2 == 0;
        if (wantName ? !isName(nodes[i]) : nodes[i].type != Tok::Dot) {
            parts.clear();
            break;
        }
        if (wantName)
            parts << nameKey(nodes[i]);
    }
    if (parts.isEmpty() || nodes.size() % 2 == 0 || parts.size() > 3 || parts.contains(QString()))
        throw DialectError(QStringLiteral("\"%1\" is not a valid procedure name.").arg(name));
    for (const QString& part : parts) {
        // Checked here because names reach this function both from parsed calls and directly from
        // callers.
        if (part.startsWith(QLatin1String("pg_")) || isRefusedSchema(part))
            refuse(QStringLiteral("it calls %1").arg(name));
    }
    ProcedureCall call;
    call.args = args;
    // One part uses the owner schema; two parts read the first as the schema (the owner or a
    // package); three parts drop the owner and keep the package.
    if (parts.size() == 1) {
        call.schema = kOwner;
        call.name = parts[0];
    } else if (parts.size() == 2) {
        call.schema = parts[0]; // the owner itself, or a package
        call.name = parts[1];
    } else {
        call.schema = parts[1]; // OWNER.PACKAGE.PROCEDURE
        call.name = parts[2];
    }
    return call;
}

Statement Rewriter::callStatement(const ProcedureCall& call, const QSet<QString>& outBinds)
{
    // outBinds match case-insensitively. Such a bind is passed as NULL instead of being numbered,
    // so CALL p(:a, 5) with outBinds {A} becomes CALL kOwner.p(NULL, 5) with no binds listed.
    QSet<QString> out;
    for (const QString& b : outBinds)
        out.insert(b.toLower());
    Statement st;
    BindNumbering numbering;
    st.sql = QStringLiteral("CALL ") + call.qualifiedName() + QLatin1Char('(');
    for (qsizetype i = 0; i < call.args.size(); ++i) {
        if (i > 0)
            st.sql += QLatin1String(", ");
        const QString& arg = call.args[i];
        const Nodes nodes = parse(arg);
        // Parameter names arrive from the client: a ":name" must be exactly one bind, and no
        // argument may end the statement.
        const bool isBind = nodes.size() == 1 && nodes[0].type == Tok::Bind;
        // An argument must parse to something, contain no ';', and be exactly one bind if it
        // starts with ':'.
        if ((arg.trimmed().startsWith(QLatin1Char(':')) && !isBind) || nodes.empty() ||
            std::any_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.type == Tok::Semicolon; }))
            throw DialectError(QStringLiteral("\"%1\" is not a valid argument of %2.").arg(arg, call.qualifiedName()));
        if (isBind && out.contains(nodes[0].text.toLower())) {
            st.sql += QLatin1String("NULL");
            continue;
        }
        QString text;
        write(nodes, text, &numbering);
        st.sql += text.trimmed();
    }
    st.sql += QLatin1Char(')');
    st.binds = numbering.names;
    return st;
}

// Two-digit years in day-month-year texts are written out with four digits: below 50 means 20yy,
// otherwise 19yy. "05-Mar-24 10:30" becomes "05-Mar-2024 10:30" and "1-JAN-99" becomes
// "1-JAN-1999". Texts of 8 to 40 characters without a dash are not examined.
QString Rewriter::normalizeDateText(const QString& value)
{
    // Cheap test first: every literal and text bind of every statement passes here.
    if (value.size() < 8 || value.size() > 40 || !value.contains(QLatin1Char('-')))
        return value;
    // The day keeps any leading whitespace; an optional time of day is captured as written, while
    // trailing whitespace is dropped from the result.
    thread_local const QRegularExpression rr(
        QStringLiteral("^(\\s*\\d{1,2}-)([A-Za-z]{3,9})-(\\d{2})(\\s+\\d{1,2}:\\d{2}(:\\d{2})?)?\\s*$"));
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    static const QStringList fullMonths = {
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    const QRegularExpressionMatch m = rr.match(value);
    if (!m.hasMatch())
        return value;
    const QString month = m.captured(2).toLower();
    // Only English month names, abbreviated or full and in any case, qualify, so "01-ABC-20" comes
    // back unchanged.
    if (!months.contains(month) && !fullMonths.contains(month))
        return value;
    const int yy = m.captured(3).toInt();
    const int year = yy < 50 ? 2000 + yy : 1900 + yy;
    return m.captured(1) + m.captured(2) + QLatin1Char('-') + QString::number(year) + m.captured(4);
}

int Rewriter::cachedCount() const
{
    // Entries, not bytes; never above the capacity.
    QMutexLocker lock(&m_cache->mutex);
    return int(m_cache->recent.size());
}

bool Rewriter::isCached(const QString& oracleSql) const
{
    // Compares the exact text, with no whitespace folding, and does not change the entry's place
    // in the use order.
    QMutexLocker lock(&m_cache->mutex);
    return m_cache->index.contains(oracleSql);
}

void Rewriter::clearCache()
{
    QMutexLocker lock(&m_cache->mutex);
    // Both containers are cleared under one lock, so index never points into a list that no longer
    // holds its entry.
    m_cache->index.clear();
    m_cache->recent.clear();
}

} // namespace hb::dialect
