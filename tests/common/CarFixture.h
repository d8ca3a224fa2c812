// Vehicle fixtures for tests that change cars: a private copy of a demo vehicle under a test CarID, and the
// values of a vehicle read back as one text.
#pragma once

#include "platform/database/PgConnection.h"

#include <QString>
#include <QStringList>

namespace hbtest {

// Copies the first vehicle matching condition (by CarID) to CarID id, after removing an earlier copy with its
// log, history and transactions; extra ("COL = value, ...") is applied to the copy. True when the copy exists.
inline bool copyCar(hb::db::PgConnection& owner, const QString& condition, qint64 id, const QString& extra = {})
{
    owner.exec(QStringLiteral("delete from tracking_log where carid = %1; delete from car_history where carid = %1;"
                              "delete from transactions where carid = %1;"
                              "delete from cars where carid = %1;"
                              "create temp table if not exists hb_fixture_car as select * from cars limit 0;"
                              "truncate hb_fixture_car;"
                              "insert into hb_fixture_car select * from cars where %2 order by carid limit 1;"
                              "update hb_fixture_car set carid = %1%3;"
                              "insert into cars select * from hb_fixture_car;")
                   .arg(QString::number(id), condition, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
    return owner.scalar(QStringLiteral("select count(*) from cars where carid = %1").arg(id)) == QStringLiteral("1");
}

// The values of the ';'-separated expressions for one vehicle, as text joined by '|' (NULL reads "null").
inline QString carValues(hb::db::PgConnection& owner, qint64 carId, const QString& expressions)
{
    QStringList parts;
    for (const QString& e : expressions.split(u';'))
        parts << QStringLiteral("coalesce((%1)::text, 'null')").arg(e.trimmed());
    return owner.scalar(
        QStringLiteral("select concat_ws('|', %1) from cars where carid = %2").arg(parts.join(u',')).arg(carId));
}

} // namespace hbtest
