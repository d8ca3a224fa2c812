/*
 * Holds one server-backed dataset per shared lookup list. The datasets are built from a fixed
 * table of names and SQL lines at construction and keyed by upper-cased name. list() opens a
 * dataset only while it is inactive, applying the query macros first and counting each open.
 * openCopy() feeds a screen's own dataset from the matching shared one. The first module
 * constructed registers itself as the process-wide instance and unregisters when destroyed.
 */
#include "DEdit.h"

#include "QueryConventions.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"

namespace hb {

namespace {

TdmEdit* s_instance = nullptr;

struct ListDef
{
    const char* name;
    QStringList lines;
};

// Three-line query for a plain name table; the constructor joins the lines with newlines, so
// "cartype" gives "SELECT name \nFROM cartype \nORDER BY upper(name)".
QStringList attributeList(const char* table)
{
    return {QStringLiteral("SELECT name "), QStringLiteral("FROM ") + QLatin1String(table) + QLatin1Char(' '),
            QStringLiteral("ORDER BY upper(name)")};
}

const QList<ListDef>& definitions()
{
    // Built once on first call; its order is the order listNames() returns.
    static const QList<ListDef> defs{
        {"adsMake",
         {QStringLiteral("SELECT makeid, name "), QStringLiteral("FROM carmake "),
          QStringLiteral("ORDER BY upper(name)")}},
        {"adsType", attributeList("cartype")},
        {"adsEngine", attributeList("carengine")},
        {"adsTransmission", attributeList("cartransmission")},
        {"adsStyle", attributeList("carstyle")},
        {"adsInterior", attributeList("carinterior")},
        {"adsColor", attributeList("carcolor")},
        {"adsDomain",
         {QStringLiteral("select DomainID, ShortName "), QStringLiteral("from Domain"),
          QStringLiteral("where :Security"), QStringLiteral("order by upper(shortname)")}},
        {"adsQAStatus",
         {QStringLiteral("select sDesc, sValue"), QStringLiteral("from CW_STRING "),
          QStringLiteral("where stringtype=10"), QStringLiteral("order by upper(sDesc)")}},
        {"adsDamage",
         {QStringLiteral("select damageid, name"), QStringLiteral("from cardamage"),
          QStringLiteral("order by upper(name)")}},
    };
    return defs;
}

} // namespace

TdmEdit::TdmEdit(ClientSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    setObjectName(QStringLiteral("dmEdit"));
    for (const ListDef& def : definitions()) {
        auto* ds = new ClientDataset(socket, this);
        ds->setObjectName(QLatin1String(def.name));
        ds->setSql(def.lines.join(QLatin1Char('\n')));
        // Upper-cased key, so list("ADSMAKE") and list("adsmake") find the same dataset.
        m_lists.insert(QString::fromLatin1(def.name).toUpper(), ds);
    }
    if (!s_instance)
        s_instance = this;
}

TdmEdit::~TdmEdit()
{
    if (s_instance == this)
        s_instance = nullptr;
}

TdmEdit* TdmEdit::instance()
{
    return s_instance;
}

QStringList TdmEdit::listNames()
{
    QStringList names;
    for (const ListDef& def : definitions())
        names.append(QLatin1String(def.name));
    return names;
}

ClientDataset* TdmEdit::list(const QString& name)
{
    ClientDataset* ds = m_lists.value(name.toUpper());
    if (!ds)
        throw HbError(QStringLiteral("There is no shared list named %1").arg(name));
    // Each open of an inactive dataset counts as a fetch; a dataset that is already open is
    // returned as is, with no request.
    if (!ds->isActive()) {
        setQueryMacros(*ds); // adsDomain: Security = the user's domain filter on DomainID, without 0
        ds->open();
        ++m_fetches;
    }
    return ds;
}

void TdmEdit::openCopy(ClientDataset& copy)
{
    openCopy(copy, copy.objectName());
}

void TdmEdit::openCopy(ClientDataset& copy, const QString& name)
{
    copy.assignData(*list(name));
}

} // namespace hb
