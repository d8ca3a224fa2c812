#include <QtTest>

class tst_schema : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(tst_schema)
#include "tst_schema.moc"
