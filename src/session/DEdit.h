// The lookup module: the shared lists of the edit screens (vehicle makes, types, engines, transmissions,
// styles, interiors, colours, damage kinds, domains and QA states). Each list is read from the server the
// first time it is used and then kept for the whole run; a screen holds a local copy dataset of the same
// component name and fills it from here, so the list is fetched once per program run.
//
// Use:
//     TdmEdit lookups(session.socket(), &app);           // once, after the session module
//     ClientDataset adsMake;  adsMake.setObjectName("adsMake");
//     TdmEdit::instance()->openCopy(adsMake);            // no request when the list was read before
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace hb {

class ClientDataset;
class ClientSocket;

class TdmEdit : public QObject
{
    Q_OBJECT
public:
    explicit TdmEdit(ClientSocket* socket, QObject* parent = nullptr);
    ~TdmEdit() override;

    // The module of the running program: the first one created that still exists (nullptr when none).
    static TdmEdit* instance();

    // The component names of the lists: adsMake, adsType, adsEngine, adsTransmission, adsStyle, adsInterior,
    // adsColor, adsDomain, adsQAStatus, adsDamage.
    static QStringList listNames();

    // The module's dataset of that name (case-insensitive), opened on first use; raises HbError for an
    // unknown name and with the server's text when the query fails.
    ClientDataset* list(const QString& name);
    ClientDataset* adsMake() { return list(QStringLiteral("adsMake")); }
    ClientDataset* adsType() { return list(QStringLiteral("adsType")); }
    ClientDataset* adsEngine() { return list(QStringLiteral("adsEngine")); }
    ClientDataset* adsTransmission() { return list(QStringLiteral("adsTransmission")); }
    ClientDataset* adsStyle() { return list(QStringLiteral("adsStyle")); }
    ClientDataset* adsInterior() { return list(QStringLiteral("adsInterior")); }
    ClientDataset* adsColor() { return list(QStringLiteral("adsColor")); }
    ClientDataset* adsDomain() { return list(QStringLiteral("adsDomain")); }
    ClientDataset* adsQAStatus() { return list(QStringLiteral("adsQAStatus")); }
    ClientDataset* adsDamage() { return list(QStringLiteral("adsDamage")); }

    // Opens a screen's local copy from the module's list named by the copy's objectName (or by name), opening
    // the list first when it is not open yet. Raises HbError for a name that is no list.
    void openCopy(ClientDataset& copy);
    void openCopy(ClientDataset& copy, const QString& name);

    // How many times lists were read from the server (each list at most once per run).
    int fetchCount() const { return m_fetches; }

private:
    QPointer<ClientSocket> m_socket;
    QHash<QString, ClientDataset*> m_lists; // upper-cased name -> dataset
    int m_fetches = 0;
};

} // namespace hb
