// The security model: role restrictions on forms, controls, menu items and actions, the user and
// sub-role exemptions from them, configuration mode for editing them by right-click, the one-block
// save, and the privilege tests that are settings rather than database rows.
//
// Use after login (the main window owns one TSecurity):
//     security->applyAfterLogin(user.roleId(), user.id(), jobViews, otherForms);
// A job view says what it is through two properties (Q_PROPERTY or setProperty):
//     vehicleList = true  -> a vehicle list: the restrictions of "frmChildCarData" reach it too
//     dataView = true     -> a data view: its top button panels are tidied after the restrictions
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace hb {

class ClientDataset;
class ClientSocket;

// One restriction on one component of one form. Value: 1 = disabled, 2 = hidden.
// FormMode: 1 = edit mode, 2 = insert mode, 0 = every mode.
struct TRestriction
{
    enum ValueBits
    {
        Disabled = 1,
        Hidden = 2
    };
    enum ModeBits
    {
        EditMode = 1,
        InsertMode = 2
    };
    QString form;
    QString control;
    int value = 0;
    int formMode = 0;
};

// The restrictions of one role, sub-role or user (they share one number space; the ID is kept as text).
class TRestrictionList
{
public:
    explicit TRestrictionList(const QString& id) : m_id(id) {}

    const QString& id() const { return m_id; }
    int count() const { return int(m_items.size()); }
    TRestriction* at(int index) const { return m_items.at(size_t(index)).get(); }

    TRestriction* add(const QString& form, const QString& control, int value, int formMode);
    // Compares both names upper-cased and searches from the last entry to the first; null when none.
    TRestriction* find(const QString& form, const QString& control) const;
    // Removes (and frees) the entry; false when it is not in this list.
    bool remove(const TRestriction* restriction);
    void clear() { m_items.clear(); }

private:
    QString m_id;
    std::vector<std::unique_ptr<TRestriction>> m_items;
};

// A role, sub-role or user as the administration screens list them.
struct TUserRecord
{
    enum Kind
    {
        Role = 0,
        SubRole = 1,
        User = 2
    };
    QString id;
    QString name;
    int kind = Role;
    // Role: its comma list of tabs. Sub-role: its parent role's ID. User: its role's ID.
    QString extra;
};

class TSecurity : public QObject
{
    Q_OBJECT
public:
    // Names of the properties by which a form tells what it is (see the header comment).
    static constexpr const char* kVehicleListProperty = "vehicleList";
    static constexpr const char* kDataViewProperty = "dataView";
    // The form name under which restrictions reach every vehicle list.
    static QString vehicleListFormName() { return QStringLiteral("frmChildCarData"); }

    // The statement builders of the save script; all three are required.
    struct SaveBuilders
    {
        std::function<QString()> deleteStatement;
        std::function<QString(const TRestrictionList& list, const TRestriction& restriction)> insertStatement;
        std::function<QString(const TUserRecord& role)> tabsStatement;
    };

    // Called when a control is right-clicked in configuration mode: the owning form's name, the
    // control's name and the control itself (for walking to its parent).
    using ConfigHandler = std::function<void(const QString& formName, const QString& controlName, QWidget* control)>;

    // socket: the session's connection. iniPath: the installation INI with the privilege lists
    // (empty: the one beside the executable).
    explicit TSecurity(ClientSocket* socket, QObject* parent = nullptr, const QString& iniPath = {});
    ~TSecurity() override;

    // ---- Loading (raise HbError with the server's text)

    // The restrictions of the user's role (the role's list) and the user's own rows (the user's list).
    void loadUserSecurity(int roleId, int userId);
    // Every restriction of the application (one list per ID) and every user, sub-role and role;
    // clears the user and role IDs (all-security mode).
    void loadAllSecurity();
    // Closes the restriction query (the loaded lists stay).
    void closeQuery();

    bool allSecurityMode() const { return m_userId.isEmpty(); }
    const QString& userId() const { return m_userId; }
    const QString& roleId() const { return m_roleId; }

    // ---- The loaded model (the administration screens edit it in place)

    const std::vector<std::unique_ptr<TRestrictionList>>& lists() const { return m_lists; }
    TRestrictionList* list(const QString& id) const;
    // The list of the ID, created (empty) when there is none.
    TRestrictionList* ensureList(const QString& id);
    // All users, sub-roles and roles (filled by loadAllSecurity only).
    const std::vector<TUserRecord>& userRecords() const { return m_users; }
    QList<TUserRecord*> userRecords(int kind);
    TUserRecord* userRecord(const QString& id);
    // A user's role ID, a sub-role's parent role ID, otherwise empty.
    QString roleOf(const QString& id) const;
    bool isRole(const QString& id) const;
    bool isSubRole(const QString& id) const;

    // ---- Applying

    // Applies the loaded user's restrictions to every component of the form (mode: 0, or the form's
    // edit/insert mode bits). In all-security mode nothing is applied and a message says so.
    void applyToForm(QWidget* form, const QString& formName, int mode);
    // After login: loads the user's security, applies it to every job view ("frmChildCarData" first
    // for vehicle lists, then the view's own name; data views get their top panels tidied) and then
    // to the other forms that are not data views, and closes the restriction query. An error on one
    // view is shown and the others still get theirs.
    void applyAfterLogin(int roleId, int userId, const QList<QWidget*>& jobViews, const QList<QWidget*>& otherForms);

    static bool isVehicleList(const QObject* form);
    static bool isDataView(const QObject* form);

    // ---- Configuration mode

    void setConfigHandler(ConfigHandler handler) { m_configHandler = std::move(handler); }
    // On needs all-security mode with users or roles loaded (otherwise a message, and false).
    // While on, right-clicking any named control of any form calls the handler instead of the
    // control's own context menu; off gives every control its own menu back.
    bool setConfigurationMode(bool on);
    bool configurationMode() const { return m_configMode; }

    // ---- Saving

    // The script: the delete statement, an insert per restriction whose Value is not 0, a tabs
    // statement per role, each trimmed, ended by ";" and CR LF, inside "begin \r\n" ... "end;".
    // Raises HbError when a builder is missing.
    QString saveScript(const SaveBuilders& builders) const;
    // Runs the script in one call; the server's error reaches the caller.
    void saveAllSecurity(const SaveBuilders& builders);
    // With the program's builders for the application's AppID.
    void saveAllSecurity();
    // The program's builders: texts quoted with apostrophes doubled, IDs written as integers (an ID
    // that is not a whole number raises HbError).
    static SaveBuilders programBuilders(int appId);

    // ---- Privilege tests (not in the database)

    enum class UserList
    {
        AdminMenu,   // sees the main window's Admin menu
        SellerFiles, // sees the sellers' files among a vehicle's documents and photos
        Managers     // vehicle-list manager actions, the configuration tool, user management
    };
    // The login domain is the main domain ("MAIN", any case).
    static bool isMainDomain(const QString& loginDomain);
    // The role name contains "admin" (any case).
    static bool isAdminRoleName(const QString& role);
    // The user name, framed by "-", occurs in the "-"-separated list (any case); never for an empty name.
    static bool nameInList(const QString& userName, const QString& list);
    // The list as set in the installation INI (empty by default); iniPath empty: beside the executable.
    static QString userList(UserList which, const QString& iniPath = {});
    static bool inUserList(UserList which, const QString& userName, const QString& iniPath = {});
    // The same for the logged-in user (user context).
    static bool isMainDomain();
    static bool isAdminRole();
    static bool inUserList(UserList which);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind
    {
        Control,
        MenuItem,
        Action
    };
    void clearModel();
    void openRestrictions(int userId);
    void applyToComponent(QObject* component, Kind kind, const QString& formName, int mode) const;
    void applyToView(QWidget* view);
    bool isNestedForm(const QWidget* widget) const;
    QWidget* owningForm(QWidget* control) const;

    QPointer<ClientSocket> m_socket;
    ClientDataset* m_query;
    QString m_iniPath;
    std::vector<std::unique_ptr<TRestrictionList>> m_lists;
    std::vector<TUserRecord> m_users;
    QString m_userId;
    QString m_roleId;
    QList<QPointer<QWidget>> m_jobViews;
    bool m_configMode = false;
    QList<QPointer<QWidget>> m_configWindows;
    ConfigHandler m_configHandler;
};

} // namespace hb
