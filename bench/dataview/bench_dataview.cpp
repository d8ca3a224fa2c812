// The list-view base on 100,000 fetched vehicles: the client-side sort by two columns and the re-test of
// a client filter, each against a plain loop over the same keys measured in the same run; and how often
// the highlight rules are evaluated while a screen of the grid is painted (once per painted row).
//
// Usage: bench_dataview --server PORT [--user DOMAIN\USER] [--password PW] [--rounds N] [--from ID] [--to ID]
#include "common/BenchReport.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "views/data/FMDIChildData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options
{
    quint16 port = 0;
    QString user = QStringLiteral("MAIN\\admin");
    QString password = QStringLiteral("demo-admin");
    int rounds = 5;
    qint64 from = 200001;
    qint64 to = 300000;
};

class BenchView : public hb::TfrmMDIChildData
{
public:
    BenchView(hb::TdmMainBASE* session, const Options& o) : TfrmMDIChildData(session)
    {
        setObjectName(QStringLiteral("frmBenchDataView"));
        setWindowTitle(QStringLiteral("Bench"));
        adsMaster->setSql(QStringLiteral("Select CARID, DOMAINID, YEAR, MAKE, MODEL, VIN, MILEAGE, OWNER, SELLER_TYPE, "
                                         "CUSTSTOCKNO\nfrom cars\nWhere CARID between %1 and %2")
                              .arg(o.from)
                              .arg(o.to));
        KeyFieldName = QStringLiteral("CARID");
    }
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args.at(i);
        const QString& v = args.at(i + 1);
        if (k == QLatin1String("--server"))
            o.port = quint16(v.toUInt());
        else if (k == QLatin1String("--user"))
            o.user = v;
        else if (k == QLatin1String("--password"))
            o.password = v;
        else if (k == QLatin1String("--rounds"))
            o.rounds = std::max(1, v.toInt());
        else if (k == QLatin1String("--from"))
            o.from = v.toLongLong();
        else if (k == QLatin1String("--to"))
            o.to = v.toLongLong();
    }
    if (o.port == 0) {
        std::fprintf(stderr, "usage: bench_dataview --server PORT [--user DOMAIN\\USER] [--password PW]\n");
        return 2;
    }

    // A logged-in session as the program has it; the settings of this run stay in a throwaway folder.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Session]\nHeartbeatMs=600000\n");
    }
    hb::SessionContext& ctx = hb::sessionContext();
    ctx.clear();
    ctx.setAppName(QStringLiteral("Haulbook"));
    ctx.setVersion(QStringLiteral("9.60.0.1"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(o.port);
    ctx.setLoginRequired(true);
    const qsizetype slash = o.user.indexOf(u'\\');
    ctx.setLoginDomain(o.user.left(slash));
    ctx.setUserName(o.user.mid(slash + 1));
    ctx.setPassword(o.password);
    hb::TdmMain session(nullptr, ini);
    session.connectToServer();
    QElapsedTimer wait;
    wait.start();
    while (!session.sessionReady() && !session.ending() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!session.sessionReady()) {
        std::fprintf(stderr, "bench_dataview: no session on port %u\n", unsigned(o.port));
        return 1;
    }

    BenchView view(&session, o);
    view.resize(1280, 1024);
    view.show();
    QElapsedTimer open;
    open.start();
    view.activateView();
    hb::ClientDataset& ds = *view.adsMaster;
    std::printf("dataview: %d rows fetched in %.2f s\n", ds.recordCount(), seconds(open));
    if (ds.recordCount() < 1000) {
        std::fprintf(stderr, "bench_dataview: too few rows (%d)\n", ds.recordCount());
        return 1;
    }

    // 1. Sort by two columns (MAKE ascending, MILEAGE descending), as two title clicks do.
    const int make = ds.fieldIndex(QStringLiteral("MAKE"));
    const int mileage = ds.fieldIndex(QStringLiteral("MILEAGE"));
    const int carid = ds.fieldIndex(QStringLiteral("CARID"));
    std::vector<double> ours, base;
    for (int round = 0; round < o.rounds; ++round) {
        // back to key order first, so that every round sorts the same input
        ds.sortBy({{carid, true}});
        view.CustomSortFields = {{QStringLiteral("GRIDMAIN:MAKE"), false}, {QStringLiteral("GRIDMAIN:MILEAGE"), true}};
        QElapsedTimer t;
        t.start();
        view.ApplyCustomSort(&ds);
        ours.push_back(seconds(t));

        // The baseline: the same keys, already read into plain vectors, through std::stable_sort.
        ds.sortBy({{carid, true}});
        const int n = ds.recordCount();
        std::vector<QString> makes(static_cast<size_t>(n));
        std::vector<double> miles(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            makes[size_t(r)] = ds.displayText(r, make);
            miles[size_t(r)] = ds.displayText(r, mileage).toDouble();
        }
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        QElapsedTimer b;
        b.start();
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const int c = makes[size_t(x)].compare(makes[size_t(y)], Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
            return miles[size_t(x)] > miles[size_t(y)];
        });
        base.push_back(seconds(b));
    }
    const double sortOurs = hbbench::median(ours);
    const double sortBase = hbbench::median(base);
    hbbench::report("dataview_sort_100k", sortOurs, sortBase, "s", "<=0.15s");

    // 2. A client filter re-tested on every fetched row: the text contained in a column, ignoring case
    //    (the test a car list's Find filter makes), against the same test over a plain vector of the texts.
    ours.clear();
    base.clear();
    int passed = 0;
    int passedBase = 0;
    const QString needle = QStringLiteral("O");
    for (int round = 0; round < o.rounds; ++round) {
        QElapsedTimer t;
        t.start();
        ds.setFiltered(false);
        ds.setFilter([make, &needle](const hb::ClientDataset& d) {
            // the predicate reads the row under test through a field handle, as every client filter does
            return const_cast<hb::ClientDataset&>(d).field(make).asString().contains(needle, Qt::CaseInsensitive);
        });
        ds.setFiltered(true);
        passed = ds.recordCount();
        ours.push_back(seconds(t));
        ds.setFiltered(false);

        std::vector<QString> makes(static_cast<size_t>(ds.recordCount()));
        for (int r = 0; r < ds.recordCount(); ++r)
            makes[size_t(r)] = ds.displayText(r, make);
        QElapsedTimer b;
        b.start();
        passedBase = 0;
        for (const QString& m : makes)
            passedBase += m.contains(needle, Qt::CaseInsensitive) ? 1 : 0;
        base.push_back(seconds(b));
    }
    std::printf("dataview: filter passes %d rows (plain loop %d)\n", passed, passedBase);
    hbbench::report("dataview_filter_100k", hbbench::median(ours), hbbench::median(base), "s", "<=0.1s");

    // 3. A screen of a highlighted grid painted to a pixmap: rule evaluations per painted row.
    view.AddGridHighlight(QStringLiteral("MAKE"), QStringLiteral("FORD"), 0, 0x0000FF, 0x000080, 0, 0xFFFFFF);
    view.AddGridHighlight(QStringLiteral("MILEAGE"), 100000, 2, 0x00FFFF, 0x008080, 0, 0xFFFFFF);
    view.AddGridHighlight(QStringLiteral("OWNER"), QStringLiteral("INS"), 1, 0xFFFF00, 0x800000, 0, 0xFFFFFF);
    QCoreApplication::processEvents();
    QHeaderView* rows = view.gridMain->verticalHeader();
    const int first = rows->visualIndexAt(0);
    int last = rows->visualIndexAt(view.gridMain->viewport()->height() - 1);
    if (last < 0)
        last = ds.recordCount() - 1;
    const int painted = last - first + 1;
    const qint64 before = view.highlightEvaluations();
    QElapsedTimer paint;
    paint.start();
    const QPixmap pixmap = view.gridMain->viewport()->grab();
    const double paintSeconds = seconds(paint);
    const qint64 evaluations = view.highlightEvaluations() - before;
    std::printf("dataview: %lld rule evaluations for %d painted rows of %d columns (%dx%d, %.1f ms)\n",
                static_cast<long long>(evaluations), painted, ds.fieldCount(), pixmap.width(), pixmap.height(),
                paintSeconds * 1000.0);
    hbbench::report("dataview_highlight_per_row", double(evaluations) / double(std::max(1, painted)), 1.0, "", "==1");
    return 0;
}
