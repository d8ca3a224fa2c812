#include <QtTest>

class tst_cluster : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(tst_cluster)
#include "tst_cluster.moc"
