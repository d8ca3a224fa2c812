// Rewrite time per statement of the corpus: cold (no cache) against cached, and the ratio.
// Goal: a cached rewrite takes at most 20 µs. Usage: bench_dialect [corpus.sql] [rounds]
#include "platform/dataserver/dialect/Rewriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Entry
{
    QString name;
    QString sql;
};

QList<Entry> readCorpus(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<Entry> entries;
    const QString marker = QStringLiteral("-- @@ ");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(marker)) {
            entries.append({line.mid(marker.size()).trimmed(), QString()});
        } else if (!entries.isEmpty()) {
            QString& sql = entries.last().sql;
            if (!sql.isEmpty())
                sql += QLatin1Char('\n');
            sql += line;
        }
    }
    for (Entry& e : entries)
        e.sql = e.sql.trimmed();
    return entries;
}

// Median time of one call in microseconds, measured over batches to get above the timer's grain.
template <typename F> double medianMicros(int rounds, int batch, F&& call)
{
    std::vector<double> samples;
    samples.reserve(size_t(rounds));
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < batch; ++i)
            call();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0 / batch);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral(HB_DIALECT_CORPUS);
    const int rounds = args.size() > 2 ? qMax(3, args[2].toInt()) : 15;
    const QList<Entry> corpus = readCorpus(path);
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "No statements in %s\n", qPrintable(path));
        return 2;
    }

    hb::dialect::Rewriter rewriter;
    std::printf("%-72s %6s %10s %10s %8s\n", "statement", "chars", "cold µs", "cached µs", "ratio");
    double worstCached = 0;
    double sumCold = 0;
    double sumCached = 0;
    int failures = 0;
    for (const Entry& e : corpus) {
        try {
            rewriter.translate(e.sql); // warm the cache
        } catch (const hb::dialect::DialectError& error) {
            std::printf("%-72s rejected: %s\n", qPrintable(e.name.left(72)), qPrintable(error.message()));
            ++failures;
            continue;
        }
        const double cold = medianMicros(rounds, 20, [&] { (void)hb::dialect::Rewriter::translateUncached(e.sql); });
        // A statement from the wire is a fresh copy of the text, not the cached string itself.
        const QString fromWire(e.sql.constData(), e.sql.size());
        const double cached = medianMicros(rounds, 200, [&] { (void)rewriter.translate(fromWire); });
        worstCached = std::max(worstCached, cached);
        sumCold += cold;
        sumCached += cached;
        std::printf("%-72s %6lld %10.2f %10.3f %7.0fx\n", qPrintable(e.name.left(72)), (long long)e.sql.size(), cold,
                    cached, cold / cached);
    }
    const int n = int(corpus.size()) - failures;
    std::printf("\n%d statements: mean cold %.2f µs, mean cached %.3f µs, ratio %.0fx; worst cached %.3f µs "
                "(goal <= 20 µs: %s)\n",
                n, sumCold / n, sumCached / n, sumCold / sumCached, worstCached,
                worstCached <= 20.0 ? "met" : "MISSED");
    return failures == 0 ? 0 : 1;
}
