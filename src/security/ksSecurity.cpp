/*
 * Loads an application's security rows through client datasets into restriction lists, one per
 * role, sub-role or user ID, and applies them to the widgets, menus and actions of live forms. It
 * also runs an application-wide event filter that turns right-clicks into calls to a configuration
 * handler, and writes the model back as one begin...end block. m_userId and m_roleId choose the
 * mode: filled by loadUserSecurity, restrictions can be applied; emptied by loadAllSecurity,
 * configuration mode and saving of every list and role become possible. The privilege tests read
 * dash-framed name lists from the installation INI, not from the database.
 */
#include "ksSecurity.h"

#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/SqlText.h"
#include "shell/DialogService.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace hb {

namespace {

// With :UserID 0 the first condition holds for every row, so all rows of the application come
// back; otherwise the user's own rows and those of every role the user has in App_Access.
// Identical rows are returned once.
const QString kRestrictionSql = QStringLiteral("Select distinct AppID, UserID, Form, Control, Value, FormMode "
                                               "From App_Security"
                                               " Where AppID = :AppID "
                                               " and ((:UserID = 0) or (UserID = :UserID) or (UserID in (select RoleID "
                                               "from App_Access where UserID = :UserID))) ");

// One row per App_Access entry of the application, so a user with several roles there yields
// several records with the same ID.
const QString kUsersSql = QStringLiteral("Select U.ID, U.UserName As Name, AA.RoleID As RoleID"
                                         " From  App_Users U, App_Access AA"
                                         " Where AA.UserID=U.ID "
                                         " and AA.AppID = :AppID");

// Parent_Role becomes the sub-role record's extra.
const QString kSubRolesSql = QStringLiteral("Select S.ID, S.Role As Name, S.Parent_Role"
                                            " From App_Roles R, App_SubRoles S"
                                            " Where R.AppID=:AppID"
                                            " and S.Parent_Role = R.ID");

// Tabs becomes the role record's extra and is written back by the tabs statement on save.
const QString kRolesSql = QStringLiteral("Select R.ID, R.Role As Name, R.Tabs"
                                         " From App_Roles R"
                                         " Where R.AppID = :AppID");

QString fieldText(ClientDataset& ds, const QString& name)
{
    return ds.fieldByName(name).asString();
}

// An ID of the security tables written into the save script: the number, never the text as it stands.
QString integerId(const QString& id)
{
    // Parsing and printing again keeps anything but a number out of the script: " 007 " gives "7",
    // while "7;x" or an empty ID raises HbError.
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    if (!ok)
        throw HbError(QObject::tr("Invalid security ID: %1").arg(id));
    return QString::number(n);
}

bool isInternalName(const QString& name)
{
    // Empty names and Qt's internal "qt_" names are never matched against restrictions and are
    // skipped by the configuration right-click walk.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

// An action list holds the form's actions: any object that is neither a widget nor an action
// (a plain QObject named like "ActionList1", or a QActionGroup) with actions as its children.
bool isActionList(const QObject* object)
{
    // Widgets and actions are excluded first, so a menu or toolbar that holds actions is not taken
    // for an action list.
    if (object->isWidgetType() || qobject_cast<const QAction*>(object))
        return false;
    for (const QObject* child : object->children())
        if (qobject_cast<const QAction*>(child))
            return true;
    return false;
}

QString iniPathOrDefault(const QString& iniPath)
{
    return iniPath.isEmpty() ? desktop::installationIniPath() : iniPath;
}

} // namespace

// ---- TRestrictionList

TRestriction* TRestrictionList::add(const QString& form, const QString& control, int value, int formMode)
{
    // New entries go to the end; since find searches from the end, the last added of duplicate
    // form/control pairs is the one found.
    auto r = std::make_unique<TRestriction>();
    r->form = form;
    r->control = control;
    r->value = value;
    r->formMode = formMode;
    m_items.push_back(std::move(r));
    return m_items.back().get();
}

TRestriction* TRestrictionList::find(const QString& form, const QString& control) const
{
    const QString f = form.toUpper();
    const QString c = control.toUpper();
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if ((*it)->form.toUpper() == f && (*it)->control.toUpper() == c)
            return it->get();
    return nullptr;
}

bool TRestrictionList::remove(const TRestriction* restriction)
{
    // Compares pointers, so only the very entry returned by add or find is removed; erasing frees
    // it, and the caller's pointer must not be used afterwards.
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == restriction) {
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

// ---- TSecurity

TSecurity::TSecurity(ClientSocket* socket, QObject* parent, const QString& iniPath)
    : QObject(parent), m_socket(socket), m_query(new ClientDataset(socket, this)), m_iniPath(iniPath)
{
    setObjectName(QStringLiteral("Security"));
}

TSecurity::~TSecurity()
{
    // The filter is installed only while configuration mode is on; the qApp check covers
    // destruction after the application object is gone.
    if (m_configMode && qApp)
        qApp->removeEventFilter(this);
}

void TSecurity::clearModel()
{
    // The user and role IDs are left as they are; each load sets them itself after this.
    m_lists.clear();
    m_users.clear();
}

TRestrictionList* TSecurity::list(const QString& id) const
{
    for (const auto& l : m_lists)
        if (l->id() == id)
            return l.get();
    return nullptr;
}

// IDs are compared as exact text, so "07" and "7" give two separate lists.
TRestrictionList* TSecurity::ensureList(const QString& id)
{
    if (TRestrictionList* l = list(id))
        return l;
    m_lists.push_back(std::make_unique<TRestrictionList>(id));
    return m_lists.back().get();
}

// The pointers point into m_users and stay valid only until the vector next changes (clearModel or
// a load).
QList<TUserRecord*> TSecurity::userRecords(int kind)
{
    QList<TUserRecord*> result;
    for (TUserRecord& u : m_users)
        if (u.kind == kind)
            result << &u;
    return result;
}

TUserRecord* TSecurity::userRecord(const QString& id)
{
    for (TUserRecord& u : m_users)
        if (u.id == id)
            return &u;
    return nullptr;
}

// The first matching record wins: for a user with several roles, the role of the first row the
// users query returned.
QString TSecurity::roleOf(const QString& id) const
{
    for (const TUserRecord& u : m_users)
        if (u.id == id && (u.kind == TUserRecord::User || u.kind == TUserRecord::SubRole))
            return u.extra;
    return {};
}

bool TSecurity::isRole(const QString& id) const
{
    for (const TUserRecord& u : m_users)
        if (u.id == id && u.kind == TUserRecord::Role)
            return true;
    return false;
}

bool TSecurity::isSubRole(const QString& id) const
{
    for (const TUserRecord& u : m_users)
        if (u.id == id && u.kind == TUserRecord::SubRole)
            return true;
    return false;
}

// ---- Loading

void TSecurity::openRestrictions(int userId)
{
    // Closed before the SQL and parameters change, so the previous result is dropped first.
    m_query->setSocket(m_socket);
    m_query->close();
    m_query->setSql(kRestrictionSql);
    m_query->setParamInteger(QStringLiteral("AppID"), cwApplication().appId());
    m_query->setParamInteger(QStringLiteral("UserID"), userId);
    m_query->open();
}

void TSecurity::loadUserSecurity(int roleId, int userId)
{
    clearModel();
    // Kept as text so they compare directly with the UserID field text of each row and with list
    // IDs.
    m_userId = QString::number(userId);
    m_roleId = QString::number(roleId);
    openRestrictions(userId);
    // The role's list exists even when no row belongs to the role; the user's list is created only
    // when a row of another owner turns up.
    TRestrictionList* roleList = ensureList(m_roleId);
    TRestrictionList* userList = nullptr;
    for (m_query->first(); !m_query->eof(); m_query->next()) {
        const QString owner = fieldText(*m_query, QStringLiteral("UserID"));
        TRestrictionList* target = roleList;
        // Example: role 5, user 12; rows owned by 5 go to list "5", rows owned by 12 or by another
        // role of the user (say 8) all go to list "12", where they only exempt.
        if (owner != m_roleId) {
            if (!userList)
                userList = ensureList(m_userId);
            target = userList;
        }
        target->add(fieldText(*m_query, QStringLiteral("Form")), fieldText(*m_query, QStringLiteral("Control")),
                    int(m_query->fieldByName(QStringLiteral("Value")).asInteger()),
                    int(m_query->fieldByName(QStringLiteral("FormMode")).asInteger()));
    }
}

void TSecurity::loadAllSecurity()
{
    clearModel();
    m_userId.clear();
    m_roleId.clear();
    // User ID 0 selects every row of the application through the query's first condition.
    openRestrictions(0);
    for (m_query->first(); !m_query->eof(); m_query->next())
        ensureList(fieldText(*m_query, QStringLiteral("UserID")))
            ->add(fieldText(*m_query, QStringLiteral("Form")), fieldText(*m_query, QStringLiteral("Control")),
                  int(m_query->fieldByName(QStringLiteral("Value")).asInteger()),
                  int(m_query->fieldByName(QStringLiteral("FormMode")).asInteger()));
    m_query->close();

    // Users, then sub-roles, then roles: m_users holds the records in this order.
    const struct
    {
        const QString& sql;
        int kind;
        QString extraField;
    } queries[] = {{kUsersSql, TUserRecord::User, QStringLiteral("RoleID")},
                   {kSubRolesSql, TUserRecord::SubRole, QStringLiteral("Parent_Role")},
                   {kRolesSql, TUserRecord::Role, QStringLiteral("Tabs")}};
    // A separate dataset on the same socket, so m_query is not reused for the record queries.
    ClientDataset ds(m_socket);
    for (const auto& q : queries) {
        ds.close();
        ds.setSql(q.sql);
        ds.setParamInteger(QStringLiteral("AppID"), cwApplication().appId());
        ds.open();
        for (ds.first(); !ds.eof(); ds.next()) {
            TUserRecord u;
            u.id = fieldText(ds, QStringLiteral("ID"));
            u.name = fieldText(ds, QStringLiteral("Name"));
            u.kind = q.kind;
            u.extra = fieldText(ds, q.extraField);
            m_users.push_back(u);
        }
    }
}

void TSecurity::closeQuery()
{
    m_query->close();
}

// ---- Applying

bool TSecurity::isVehicleList(const QObject* form)
{
    return form && form->property(kVehicleListProperty).toBool();
}

bool TSecurity::isDataView(const QObject* form)
{
    return form && form->property(kDataViewProperty).toBool();
}

bool TSecurity::isNestedForm(const QWidget* widget) const
{
    // A popup menu is a window of its own in Qt, but it belongs to its form like any component.
    if (qobject_cast<const QMenu*>(widget))
        return false;
    if (widget->isWindow() || isDataView(widget) || isVehicleList(widget))
        return true;
    // The job views are kept as QPointer, so a view deleted since login is null and matches
    // nothing.
    for (const auto& v : m_jobViews)
        if (v == widget)
            return true;
    return false;
}

void TSecurity::applyToComponent(QObject* component, Kind kind, const QString& formName, int mode) const
{
    // Only the role's list restricts; the user's list only exempts, and when both IDs are equal
    // the self-check is skipped.
    TRestrictionList* roleList = list(m_roleId);
    const TRestriction* r = roleList ? roleList->find(formName, component->objectName()) : nullptr;
    if (!r)
        return;
    // Any own row of the user, whatever its value, exempts the user from the role's restriction.
    if (const TRestrictionList* own = m_userId != m_roleId ? list(m_userId) : nullptr)
        if (own->find(formName, component->objectName()))
            return;
    // Both states are set either way, so Value 0 enables and shows again; Value 3 disables and
    // hides, Value 2 leaves enabled but hides.
    const bool enabled = !(r->value & TRestriction::Disabled);
    const bool visible = !(r->value & TRestriction::Hidden);
    switch (kind) {
    case Kind::Control:
        // FormMode 0 means every mode, also when the form is in edit or insert mode.
        if (mode == 0 || r->formMode == 0 || (mode & r->formMode) != 0) {
            auto* w = static_cast<QWidget*>(component);
            w->setEnabled(enabled);
            w->setVisible(visible);
        }
        break;
    case Kind::MenuItem: {
        // A menu's restriction goes on its menuAction, which is its entry in the parent menu or
        // bar.
        QAction* a = qobject_cast<QMenu*>(component) ? static_cast<QMenu*>(component)->menuAction()
                                                     : static_cast<QAction*>(component);
        a->setEnabled(enabled);
        a->setVisible(visible);
        break;
    }
    case Kind::Action:
        // The action's enabled state stays with its own update rule.
        static_cast<QAction*>(component)->setVisible(visible);
        break;
    }
}

void TSecurity::applyToForm(QWidget* form, const QString& formName, int mode)
{
    if (!form)
        return;
    // All-security mode means the user ID is empty; then there is no role list to apply.
    if (allSecurityMode()) {
        DialogService::information(tr("Can not apply security. Please load security settings for particular user"));
        return;
    }
    // The form's components in creation order, without descending into forms of their own.
    QList<QObject*> components;
    // Depth first, each parent before its children; a nested form is skipped together with
    // everything under it.
    std::function<void(QObject*)> collect = [&](QObject* parent) {
        for (QObject* child : parent->children()) {
            if (child->isWidgetType() && isNestedForm(static_cast<QWidget*>(child)))
                continue;
            components << child;
            collect(child);
        }
    };
    collect(form);

    for (QObject* c : components) {
        // Actions of an action list are applied as Kind::Action; the list object itself then
        // matches none of the branches below.
        if (isActionList(c)) {
            for (QObject* child : c->children())
                if (auto* a = qobject_cast<QAction*>(child); a && !isInternalName(a->objectName()))
                    applyToComponent(a, Kind::Action, formName, mode);
        }
        if (isInternalName(c->objectName()))
            continue;
        if (qobject_cast<QMenu*>(c))
            applyToComponent(c, Kind::MenuItem, formName, mode);
        else if (c->isWidgetType())
            applyToComponent(c, Kind::Control, formName, mode);
        else if (qobject_cast<QAction*>(c) && !(c->parent() && isActionList(c->parent())))
            applyToComponent(c, Kind::MenuItem, formName, mode);
    }
}

void TSecurity::applyToView(QWidget* view)
{
    // The shared vehicle-list name is applied first, so where the view's own name restricts the
    // same control the later call wins.
    if (isVehicleList(view))
        applyToForm(view, vehicleListFormName(), 0);
    applyToForm(view, view->objectName(), 0);
    if (isDataView(view)) {
        // Hidden buttons leave gaps: close them up; only the first panel changes its width.
        UCL::tidyPanel(view->findChild<QWidget*>(QStringLiteral("pnlTopInside")), true, 5);
        UCL::tidyPanel(view->findChild<QWidget*>(QStringLiteral("pnlTopRight")), false, 5);
    }
}

void TSecurity::applyAfterLogin(int roleId, int userId, const QList<QWidget*>& jobViews,
                                const QList<QWidget*>& otherForms)
{
    // Null entries are dropped; the stored views decide which widgets count as forms of their own
    // during the applying below.
    m_jobViews.clear();
    for (QWidget* v : jobViews)
        if (v)
            m_jobViews << v;

    UCL::debugLog(QStringLiteral("Load User Security"), QStringLiteral("Start"));
    loadUserSecurity(roleId, userId);
    UCL::debugLog(QStringLiteral("Applying Forms ..."));

    for (QWidget* view : jobViews) {
        if (!view)
            continue;
        try {
            applyToView(view);
        } catch (const HbError& e) {
            DialogService::error(tr("Error Setting Security on ") + view->windowTitle() + u' ' + e.message());
        } catch (const std::exception& e) {
            DialogService::error(tr("Error Setting Security on ") + view->windowTitle() + u' ' +
                                 QString::fromUtf8(e.what()));
        }
    }
    // Views already handled and data views outside the job views are skipped; an HbError here is
    // not caught and reaches the caller.
    for (QWidget* form : otherForms)
        if (form && !jobViews.contains(form) && !isDataView(form))
            applyToForm(form, form->objectName(), 0);

    UCL::debugLog(QStringLiteral("Applying Forms FINISHED."));
    closeQuery();
}

// ---- Configuration mode

QWidget* TSecurity::owningForm(QWidget* control) const
{
    // Starts at the parent, so the control itself never counts as its own form.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (isNestedForm(w))
            return w;
    return nullptr;
}

bool TSecurity::setConfigurationMode(bool on)
{
    // A call with the current state changes nothing and reports success.
    if (on == m_configMode)
        return true;
    if (on) {
        if (!allSecurityMode() || m_users.empty()) {
            DialogService::information(tr("Can not go into configuration mode. Please load all security settings"));
            return false;
        }
        // Every control's right-click comes here first while the mode is on; its own context menu
        // (whatever policy or handler gives it one) is untouched and works again when the mode ends.
        m_configWindows.clear();
        // A snapshot of the windows open at this moment; only they take part while the mode is on.
        for (QWidget* w : QApplication::topLevelWidgets())
            m_configWindows << w;
        // An application-wide filter sees every object's events before the object does.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        m_configWindows.clear();
    }
    m_configMode = on;
    return true;
}

bool TSecurity::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets every other event reach its receiver unchanged.
    if (!m_configMode || event->type() != QEvent::ContextMenu || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Only the forms that were there when the mode went on: dialogs opened later (the editing
    // dialog itself) keep their own menus.
    if (qobject_cast<QMenu*>(target->window()) || !m_configWindows.contains(target->window()))
        return false;
    // The control is the innermost named one: the inner parts of a compound control (a grid's
    // viewport) and plain labels leave the right-click to the control they sit on.
    QWidget* control = target;
    // The walk climbs from an unnamed inner widget or a label to the first named non-label
    // ancestor, and gives up at a form boundary.
    while (control && !isNestedForm(control) &&
           (isInternalName(control->objectName()) || qobject_cast<QLabel*>(control)))
        control = control->parentWidget();
    // Reaching a form, or running out of parents, means there is no control to configure.
    if (!control || isNestedForm(control))
        return false;
    QWidget* form = owningForm(control);
    if (!form)
        return false;
    if (m_configHandler)
        m_configHandler(form->objectName(), control->objectName(), control);
    // Accepting and returning true keeps the control's own context menu from opening, even when no
    // handler is set.
    event->accept();
    return true;
}

// ---- Saving

QString TSecurity::saveScript(const SaveBuilders& builders) const
{
    // Checked before any statement is built.
    if (!builders.deleteStatement || !builders.insertStatement || !builders.tabsStatement)
        throw HbError(QStringLiteral("Error...  Must Set Event Handlers in SaveAllSecurity!"));
    QString statements;
    // Example: "delete from T" becomes "delete from T;\r\n", while "x;" keeps its single
    // semicolon.
    auto add = [&statements](QString s) {
        s = s.trimmed();
        if (!s.endsWith(u';'))
            s += u';';
        statements += s + QStringLiteral("\r\n");
    };
    add(builders.deleteStatement());
    // Rows with Value 0 are left out, so a restriction set back to 0 disappears from the table on
    // save.
    for (const auto& l : m_lists)
        for (int i = 0; i < l->count(); ++i)
            if (l->at(i)->value != 0)
                add(builders.insertStatement(*l, *l->at(i)));
    // Only roles have tabs; sub-roles and users get no statement.
    for (const TUserRecord& u : m_users)
        if (u.kind == TUserRecord::Role)
            add(builders.tabsStatement(u));
    return QStringLiteral("begin \r\n") + statements + QStringLiteral("end;");
}

void TSecurity::saveAllSecurity(const SaveBuilders& builders)
{
    const QString script = saveScript(builders);
    // The script, and any builder error, comes before the connection check.
    if (!m_socket)
        throw HbError(tr("Not connected"));
    // The whole block goes in one execute call without bind values.
    m_socket->execute(script, {});
}

void TSecurity::saveAllSecurity()
{
    saveAllSecurity(programBuilders(cwApplication().appId()));
}

TSecurity::SaveBuilders TSecurity::programBuilders(int appId)
{
    SaveBuilders b;
    b.deleteStatement = [appId]() -> QString {
        return QStringLiteral("Delete From App_Security Where AppID=") + QString::number(appId);
    };
    b.insertStatement = [appId](const TRestrictionList& list, const TRestriction& r) -> QString {
        // Example: appId 3, list "12", restriction frmMain/btnSave with Value 2, FormMode 0 gives
        // values (3, 12, 'frmMain', 'btnSave', 2, 0, 0); the ID column is always 0.
        return QStringLiteral("insert into App_Security (AppID, UserID, Form, Control, Value, FormMode, ID) "
                              "values (%1, %2, %3, %4, %5, %6, 0)")
            .arg(QString::number(appId), integerId(list.id()), sql::quoted(r.form), sql::quoted(r.control),
                 QString::number(r.value), QString::number(r.formMode));
    };
    b.tabsStatement = [appId](const TUserRecord& role) -> QString {
        // integerId may raise while the script is built, so nothing is sent when a role ID is not
        // a number.
        return QStringLiteral("update App_Roles set tabs = %1 where AppID = %2 And Id = %3")
            .arg(sql::quoted(role.extra), QString::number(appId), integerId(role.id));
    };
    return b;
}

// ---- Privilege tests

bool TSecurity::isMainDomain(const QString& loginDomain)
{
    return loginDomain.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0;
}

bool TSecurity::isAdminRoleName(const QString& role)
{
    // Any role name containing the word matches, such as "SysAdmin" or "Administrators".
    return role.toLower().contains(QLatin1String("admin"));
}

bool TSecurity::nameInList(const QString& userName, const QString& list)
{
    const QString name = userName.trimmed();
    // A name with "-" is refused because it could span entries: "ann-bob" would match "-ann-bob-";
    // with that list "Bob" matches and "an" does not.
    if (name.isEmpty() || name.contains(u'-'))
        return false;
    return list.contains(u'-' + name + u'-', Qt::CaseInsensitive);
}

QString TSecurity::userList(UserList which, const QString& iniPath)
{
    desktop::IniFile ini(iniPathOrDefault(iniPath));
    switch (which) {
    case UserList::AdminMenu:
        // The same setting the session module reads for the Admin menu.
        return ini.value(QStringLiteral("Session"), QStringLiteral("AdminUsers"));
    case UserList::SellerFiles:
        return ini.value(QStringLiteral("Security"), QStringLiteral("SellerFileUsers"));
    case UserList::Managers:
        return ini.value(QStringLiteral("Security"), QStringLiteral("ManagerUsers"));
    }
    // Reached only for a value outside the enum; it gives the empty list, so nobody is in it.
    return {};
}

bool TSecurity::inUserList(UserList which, const QString& userName, const QString& iniPath)
{
    return nameInList(userName, userList(which, iniPath));
}

bool TSecurity::isMainDomain()
{
    // The logged-in user comes from the shell's user context at each call.
    return isMainDomain(cwUser().loginDomain());
}

bool TSecurity::isAdminRole()
{
    return isAdminRoleName(cwUser().role());
}

bool TSecurity::inUserList(UserList which)
{
    return inUserList(which, cwUser().userName());
}

} // namespace hb
