// The dialect layer against the client's own statements: Oracle-style text in, PostgreSQL text out.
// Every expected text below was also prepared on PostgreSQL 15 with orafce and the compat schema.
#include "platform/dataserver/dialect/Rewriter.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>

using hb::dialect::DialectError;
using hb::dialect::ProcedureCall;
using hb::dialect::Rewriter;
using hb::dialect::Translation;

// Most tests build their own Rewriter, call translate, and check the Translation's kind, SQL text
// and bind names. resolveProcedure, callStatement, normalizeDateText and translateUncached are
// static and are tested without an instance. Every refusal arrives as a DialectError whose message
// starts with a fixed prefix.
class TestRewriter : public QObject
{
    Q_OBJECT

private slots:
    void translate_data();
    void translate();
    void rejects_data();
    void rejects();
    void blocks_data();
    void blocks();
    void commit_data();
    void commit();
    void procedureNames_data();
    void procedureNames();
    void callStatementPassesNullForOutBinds();
    void callStatementChecksArguments_data();
    void callStatementChecksArguments();
    void dateTexts_data();
    void dateTexts();
    void cacheKeepsRecentlyUsedTranslations();
    void failuresAreNotCached();
    void concurrentTranslationsAgree();
    void damagedTextFailsCleanly();
};

// Each row gives the client's text, the exact expected output, and the bind names in the order of
// their $ numbers. The output keeps the input's spacing and letter case except where a construct
// is rewritten. Leading and trailing blanks are dropped. WHERE conditions left after (+) or ROWNUM
// terms are removed are rejoined with single blanks and a lower-case and.
void TestRewriter::translate_data()
{
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("binds");

    // current_date and sysdate become localtimestamp(0), which keeps the time of day to whole
    // seconds, whereas PostgreSQL's own current_date gives a bare date.
    QTest::newRow("tracking log insert keeps the time of day")
        << QStringLiteral(
               R"sql(Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values (1201, 77, current_date, 'BOB', 'Marked for Customer Pickup!'))sql")
        << QStringLiteral(
               R"sql(Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values (1201, 77, localtimestamp(0), 'BOB', 'Marked for Customer Pickup!'))sql")
        << QStringList{};
    QTest::newRow("pool comment insert with sysdate")
        << QStringLiteral(
               R"sql(insert into pl_inventory_comment   (assignment_id, user_id, added_date, username, cmts, private) values (31, 77, sysdate, 'BOB', 'It''s here', 0))sql")
        << QStringLiteral(
               R"sql(insert into pl_inventory_comment   (assignment_id, user_id, added_date, username, cmts, private) values (31, 77, localtimestamp(0), 'BOB', 'It''s here', 0))sql")
        << QStringList{};
    // A ROWNUM test joined by AND to the other conditions is cut out of WHERE and turned into a
    // LIMIT at the end: rownum=1 gives LIMIT 1.
    QTest::newRow("user setting with rownum=1")
        << QStringLiteral(
               R"sql(select value from app_user_settings where app_name='HAULBOOK' and user_name='BOB' and domain_name='MAIN' and value_name='GRIDLAYOUT' and tab_name is null and rownum=1)sql")
        << QStringLiteral(
               R"sql(select value from app_user_settings where app_name='HAULBOOK' and user_name='BOB' and domain_name='MAIN' and value_name='GRIDLAYOUT' and tab_name is null LIMIT 1)sql")
        << QStringList{};
    // Only literals that are whole dates get their two-digit year written out: 55 becomes 1955 and
    // 05 becomes 2005, and any time part is kept. 'ab-cd-55' has no month name and stays as it is.
    QTest::newRow("two-digit years in date literals written out")
        << QStringLiteral(
               R"sql(select count(*) from cars where sale_date >= '01-Jan-55' and sale_date < '1-feb-05 10:00' and vin <> 'ab-cd-55')sql")
        << QStringLiteral(
               R"sql(select count(*) from cars where sale_date >= '01-Jan-1955' and sale_date < '1-feb-2005 10:00' and vin <> 'ab-cd-55')sql")
        << QStringList{};
    QTest::newRow("server time") << QStringLiteral(R"sql(select current_date as now from dual)sql")
                                 << QStringLiteral(R"sql(select localtimestamp(0) as now from dual)sql")
                                 << QStringList{};
    // When ROWNUM is the only condition the whole WHERE goes, line break included. RowNum <51
    // allows rows 1 to 50, hence LIMIT 50. The current_date after as is an alias and is kept,
    // while the expression before it is rewritten.
    QTest::newRow("current_date alias kept and rownum limit") << QStringLiteral(
                                                                     R"sql(Select CC.*, current_date as current_date 
from VW_CARTRACK CC
Where RowNum <51)sql") << QStringLiteral(R"sql(Select CC.*, localtimestamp(0) as current_date 
from VW_CARTRACK CC LIMIT 50)sql") << QStringList{};
    QTest::newRow("AS Key and AS Display unchanged")
        << QStringLiteral(R"sql(Select Abbreviation As Key, State As Display from State)sql")
        << QStringLiteral(R"sql(Select Abbreviation As Key, State As Display from State)sql") << QStringList{};
    // PostgreSQL accepts a select-list alias in ORDER BY only as the whole sort key. So inside
    // Upper, the alias Display is replaced by its expression in parentheses. Aliases such as Key
    // and Display are never rewritten in the select list itself.
    QTest::newRow("select-list alias inside ORDER BY expression")
        << QStringLiteral(
               R"sql(Select Organization As Display,  UserID As Key from Users where Organization is not null and DomainID=4 Order By Upper(Display))sql")
        << QStringLiteral(
               R"sql(Select Organization As Display,  UserID As Key from Users where Organization is not null and DomainID=4 Order By Upper((Organization)))sql")
        << QStringList{};
    // A table reached through a (+) condition becomes a LEFT JOIN whose ON is that condition
    // without the marker. The other tables of the comma list become CROSS JOINs in list order.
    // :CarID becomes $1, and the WHERE keeps only the inner conditions.
    QTest::newRow("outer joins of two tables") << QStringLiteral(
                                                      R"sql(select C.*,CC.ly_assignment_id,CC.date_invoice_received
from VW_CAR_STATUS C,cars CC,ly_assignment LY, users U
where C.CarID=:CarID
and CC.carid=C.carid
and LY.id(+)=CC.ly_assignment_id
and U.userid(+)=CC.adj_userid)sql") << QStringLiteral(R"sql(select C.*,CC.ly_assignment_id,CC.date_invoice_received
from VW_CAR_STATUS C CROSS JOIN cars CC LEFT JOIN ly_assignment LY ON LY.id=CC.ly_assignment_id LEFT JOIN users U ON U.userid=CC.adj_userid
where C.CarID=$1 and CC.carid=C.carid)sql") << QStringList{QStringLiteral("CarID")};
    // Several (+) conditions on one table, including a <> test, are gathered into one ON joined by
    // AND. DECODE becomes CASE: a literal search value is compared with =, any other expression
    // with IS NOT DISTINCT FROM, so that two NULLs match. Every NVL becomes ora_compat.ora_nvl.
    // The subquery in WHERE has no (+) and keeps its comma join, and the date literals in the
    // select list are widened too.
    QTest::newRow("outer joins with <> and chains")
        << QStringLiteral(R"sql(     select '01-Dec-26' as from_date, '13-Dec-26' as to_date,    AI.buyer_id,AI.biduserid,AI.bidaliasid,    decode(nvl(AI.biduserid,0),0,'No',nvl(AI.bidaliasid,0),'No',decode(AI.biduserid,nvl(AI.buyer_id,0),decode(nvl(U.userid,0),0,'No','Yes'),'No'))as winner,    U.userid,U.username,U.firstname || ' ' || U.lastname as full_name,    U.mailingphone,U.mailingfax,U.billingphone,U.billingfax,    A.pool_id,P.code as pool_code,P.short_name,P.phone,P.fax,    AI.auction_id,A.code as auction_code,trunc(A.the_date) as auction_date,    AI.inventory_id,I.ctrl_num,I.make,I.model,I.year,I.vin,Upper(I.color)as Color,    I.acv,AI.bidcurbid,AI.bidmaxbid,AI.bid_amount,AI.buyer_fee,    AI.willcall,AI.willcall_choice,AI.counter_offer_amount,    BH.bid_datetime,BH.bidder_id as bid_id,BH.bidder_alias_id as bid_alias_id,    BHU.domainid,nvl(BHU.username,'Pool Buyer') as bid_username,    nvl(trim(BHU.firstname || ' ' || BHU.lastname),'Pool Online Buyer') as bid_full_name,    BHU.mailingphone as bid_phone1,BHU.mailingfax as bid_fax1,    BHU.billingphone as bid_phone2,BHU.billingfax as bid_fax2,    BH.bid_amt,BH.bid_max,BH.wasautobid,BH.waslosingbid,BH.log_msg    from pl_auction_inventory AI, pl_auction A, pl_inventory I, pl_pool P, users U, pl_bid_history BH, users BHU    where A.id = AI.auction_id    and trunc(A.the_date) between '01-Dec-26' and '13-Dec-26'    and I.id = AI.inventory_id    and P.id = A.pool_id    and U.userid(+) = AI.bidaliasid    and U.userid(+) <> AI.biduserid    and BH.inventory_id(+) = AI.inventory_id    and BH.auction_id(+) = AI.auction_id    and BHU.userid(+) = BH.bidder_alias_id    and BHU.userid(+) <> BH.bidder_id    and (select count(1) from pl_bid_history T,users TT         where TT.userid=T.bidder_alias_id         and T.auction_id=AI.auction_id         and T.inventory_id=AI.inventory_id         and T.bidder_id<>T.bidder_alias_id         and UFN_CW_GET_LOGIN_DOMAIN_ID(TT.domainid)=4)>0    order by A.pool_id, A.the_date, A.code, AI.sale_line_id,    AI.seq_order, BH.bid_datetime desc, BH.id desc)sql") << QStringLiteral(R"sql(select '01-Dec-2026' as from_date, '13-Dec-2026' as to_date,    AI.buyer_id,AI.biduserid,AI.bidaliasid,    (CASE WHEN (ora_compat.ora_nvl(AI.biduserid,0)) = 0 THEN 'No' WHEN (ora_compat.ora_nvl(AI.biduserid,0)) IS NOT DISTINCT FROM (ora_compat.ora_nvl(AI.bidaliasid,0)) THEN 'No' ELSE (CASE WHEN (AI.biduserid) IS NOT DISTINCT FROM (ora_compat.ora_nvl(AI.buyer_id,0)) THEN (CASE WHEN (ora_compat.ora_nvl(U.userid,0)) = 0 THEN 'No' ELSE 'Yes' END) ELSE 'No' END) END)as winner,    U.userid,U.username,U.firstname || ' ' || U.lastname as full_name,    U.mailingphone,U.mailingfax,U.billingphone,U.billingfax,    A.pool_id,P.code as pool_code,P.short_name,P.phone,P.fax,    AI.auction_id,A.code as auction_code,trunc(A.the_date) as auction_date,    AI.inventory_id,I.ctrl_num,I.make,I.model,I.year,I.vin,Upper(I.color)as Color,    I.acv,AI.bidcurbid,AI.bidmaxbid,AI.bid_amount,AI.buyer_fee,    AI.willcall,AI.willcall_choice,AI.counter_offer_amount,    BH.bid_datetime,BH.bidder_id as bid_id,BH.bidder_alias_id as bid_alias_id,    BHU.domainid,ora_compat.ora_nvl(BHU.username,'Pool Buyer') as bid_username,    ora_compat.ora_nvl(trim(BHU.firstname || ' ' || BHU.lastname),'Pool Online Buyer') as bid_full_name,    BHU.mailingphone as bid_phone1,BHU.mailingfax as bid_fax1,    BHU.billingphone as bid_phone2,BHU.billingfax as bid_fax2,    BH.bid_amt,BH.bid_max,BH.wasautobid,BH.waslosingbid,BH.log_msg    from pl_auction_inventory AI CROSS JOIN pl_auction A CROSS JOIN pl_inventory I CROSS JOIN pl_pool P LEFT JOIN users U ON U.userid = AI.bidaliasid AND U.userid <> AI.biduserid LEFT JOIN pl_bid_history BH ON BH.inventory_id = AI.inventory_id AND BH.auction_id = AI.auction_id LEFT JOIN users BHU ON BHU.userid = BH.bidder_alias_id AND BHU.userid <> BH.bidder_id    where A.id = AI.auction_id and trunc(A.the_date) between '01-Dec-2026' and '13-Dec-2026' and I.id = AI.inventory_id and P.id = A.pool_id and (select count(1) from pl_bid_history T,users TT         where TT.userid=T.bidder_alias_id         and T.auction_id=AI.auction_id         and T.inventory_id=AI.inventory_id         and T.bidder_id<>T.bidder_alias_id         and UFN_CW_GET_LOGIN_DOMAIN_ID(TT.domainid)=4)>0    order by A.pool_id, A.the_date, A.code, AI.sale_line_id,    AI.seq_order, BH.bid_datetime desc, BH.id desc)sql") << QStringList{};
    // The '' default of DECODE turns into ELSE NULL. In a subquery whose partner table lies
    // outside it, here BI, the (+) is simply dropped and the condition stays in WHERE. When both
    // tables are inside the subquery, as O and D are, it becomes a LEFT JOIN there.
    QTest::newRow("outer joins inside correlated subqueries") << QStringLiteral(R"sql(select BI.*, 
decode(nvl(BI.approval_status,0),1,'Approval Request',2,'Approved',3,'Not Approved','') as status_name,
(select O.name from vw_pl_buyer_orgbox O where O.id(+)=BI.pl_orgbox_id) as orgbox_name,
(select D.name from vw_pl_buyer_orgbox O,pl_domain D where O.id(+)=BI.pl_orgbox_id and D.id(+)=O.domain_id) as domain_name,
(select U.firstname||' '||U.lastname from users U where U.userid(+)=BI.pl_alias_id) as user_name
from VB_Billing_Item BI
where BI.Billing_ID=:ID
order by orgbox_name)sql") << QStringLiteral(R"sql(select BI.*, 
(CASE WHEN (ora_compat.ora_nvl(BI.approval_status,0)) = 1 THEN 'Approval Request' WHEN (ora_compat.ora_nvl(BI.approval_status,0)) = 2 THEN 'Approved' WHEN (ora_compat.ora_nvl(BI.approval_status,0)) = 3 THEN 'Not Approved' ELSE NULL END) as status_name,
(select O.name from vw_pl_buyer_orgbox O where O.id=BI.pl_orgbox_id) as orgbox_name,
(select D.name from vw_pl_buyer_orgbox O LEFT JOIN pl_domain D ON D.id=O.domain_id where O.id=BI.pl_orgbox_id) as domain_name,
(select U.firstname||' '||U.lastname from users U where U.userid=BI.pl_alias_id) as user_name
from VB_Billing_Item BI
where BI.Billing_ID=$1
order by orgbox_name)sql") << QStringList{QStringLiteral("ID")};
    // C is outer-joined to O, which is outer-joined to AI, so the chain is written AI LEFT JOIN O
    // LEFT JOIN C. PLAI has only inner conditions and becomes a CROSS JOIN, and U, outer-joined to
    // PLAI, comes after it. The double blank after from shrinks to one, as does the blank after
    // :auction_id.
    QTest::newRow("outer join chain listed after its partners")
        << QStringLiteral(
               R"sql(select AI.auction_id, AI.filing_id, O.id buyer_id, C.code as buyer_num, O.name as bidder_name, C.name as buyer_company, 
AI.sale_line_name, AI.seq_order, substr(AI.sale_line_name,1,3)||' '||AI.seq_order as seq_num,
C.id as buyer_id,U.userid as hb_userid,U.firstname||' '||U.lastname as hb_bidder,
PLAI.bidmaxbid,PLAI.biduserid,PLAI.receipt_id
from  vw_pl_auction_inventory AI, pl_orgbox O, pl_company C, pl_auction_inventory PLAI, users U
where AI.auction_id = :auction_id 
and O.id(+) = AI.bidder_id
and C.id(+) = O.company_id
and PLAI.inventory_id=AI.id
and PLAI.auction_id=AI.auction_id
and U.userid(+)=PLAI.bidaliasid
order by AI.run_number)sql")
        << QStringLiteral(
               R"sql(select AI.auction_id, AI.filing_id, O.id buyer_id, C.code as buyer_num, O.name as bidder_name, C.name as buyer_company, 
AI.sale_line_name, AI.seq_order, substr(AI.sale_line_name,1,3)||' '||AI.seq_order as seq_num,
C.id as buyer_id,U.userid as hb_userid,U.firstname||' '||U.lastname as hb_bidder,
PLAI.bidmaxbid,PLAI.biduserid,PLAI.receipt_id
from vw_pl_auction_inventory AI LEFT JOIN pl_orgbox O ON O.id = AI.bidder_id LEFT JOIN pl_company C ON C.id = O.company_id CROSS JOIN pl_auction_inventory PLAI LEFT JOIN users U ON U.userid=PLAI.bidaliasid
where AI.auction_id = $1 and PLAI.inventory_id=AI.id and PLAI.auction_id=AI.auction_id
order by AI.run_number)sql")
        << QStringList{QStringLiteral("auction_id")};
    QTest::newRow("null-supplying table listed first and inner condition kept in WHERE")
        << QStringLiteral(
               R"sql(select I.id, I.ctrl_num, AI.auction_id, A.code auction_name, A.the_date auction_date, S.name sale_line, 'Parts Missing' title,I.parts_missing description from pl_inventory I, pl_auction_inventory AI, pl_pool P, pl_auction A, pl_sale_line S where P.id=I.pool_id and AI.inventory_id=I.id(+) and A.id(+)=AI.auction_id and S.id(+)=AI.sale_line_id)sql")
        << QStringLiteral(
               R"sql(select I.id, I.ctrl_num, AI.auction_id, A.code auction_name, A.the_date auction_date, S.name sale_line, 'Parts Missing' title,I.parts_missing description from pl_auction_inventory AI LEFT JOIN pl_inventory I ON AI.inventory_id=I.id CROSS JOIN pl_pool P LEFT JOIN pl_auction A ON A.id=AI.auction_id LEFT JOIN pl_sale_line S ON S.id=AI.sale_line_id where P.id=I.pool_id)sql")
        << QStringList{};
    QTest::newRow("outer joins with an id list")
        << QStringLiteral(
               R"sql(select c.carid,c.year,c.make,c.model,c.vin,c.custstockno,c.sale_user,t.*,u.organization from cars c,tracking_log t,users u where c.carid in (12,13) and t.carid(+) = c.carid and u.userid(+) = c.sale_user order by c.carid,t.added_date )sql")
        << QStringLiteral(
               R"sql(select c.carid,c.year,c.make,c.model,c.vin,c.custstockno,c.sale_user,t.*,u.organization from cars c LEFT JOIN tracking_log t ON t.carid = c.carid LEFT JOIN users u ON u.userid = c.sale_user where c.carid in (12,13) order by c.carid,t.added_date)sql")
        << QStringList{};
    // A (+) join next to scalar subqueries: the subqueries are copied unchanged. The remaining
    // WHERE conditions are rejoined as c.carid = $1 and c.sale_user = u.userid, with the
    // upper-case AND lowered.
    QTest::newRow("outer join to an address next to scalar subqueries")
        << QStringLiteral(R"sql(SELECT carid, u.userid, transport_city, transport_statecode, transport_amt,
       c.location_statecode, c.location_city, c.location_zip,
       l.state as mailingstatecode, l.city as mailingcity, l.zip as mailingzipcode,
       (SELECT tc.amount
          FROM transport_cost tc
         WHERE c.location_statecode = tc.from_state
           AND u.mailingstatecode = tc.to_state) AS amt,
       u.billingstatecode, u.billingcity, u.billingzipcode,
       (SELECT tc.amount
          FROM transport_cost tc
         WHERE c.location_statecode = tc.from_state
           AND u.billingstatecode = tc.to_state) AS amtb
  FROM cars c, users u, cw_location l
 WHERE c.carid = :KEY 
 AND c.sale_user = u.userid
 AND l.id(+) = c.shipping_address_id)sql")
        << QStringLiteral(R"sql(SELECT carid, u.userid, transport_city, transport_statecode, transport_amt,
       c.location_statecode, c.location_city, c.location_zip,
       l.state as mailingstatecode, l.city as mailingcity, l.zip as mailingzipcode,
       (SELECT tc.amount
          FROM transport_cost tc
         WHERE c.location_statecode = tc.from_state
           AND u.mailingstatecode = tc.to_state) AS amt,
       u.billingstatecode, u.billingcity, u.billingzipcode,
       (SELECT tc.amount
          FROM transport_cost tc
         WHERE c.location_statecode = tc.from_state
           AND u.billingstatecode = tc.to_state) AS amtb
  FROM cars c CROSS JOIN users u LEFT JOIN cw_location l ON l.id = c.shipping_address_id
 WHERE c.carid = $1 and c.sale_user = u.userid)sql")
        << QStringList{QStringLiteral("KEY")};
    // A (+) condition comparing the outer-joined table with a constant goes into that table's ON
    // clause, so a user without a matching log row still appears, with NULLs.
    QTest::newRow("constant condition on the outer-joined table goes into ON")
        << QStringLiteral(
               R"sql(select U.userid, L.cmts from Users U, Users_Log L where L.userid(+) = U.userid and L.username(+) = 'BOB')sql")
        << QStringLiteral(
               R"sql(select U.userid, L.cmts from Users U LEFT JOIN Users_Log L ON L.userid = U.userid AND L.username = 'BOB')sql")
        << QStringList{};
    // rownum <= 1 gives LIMIT 1. The unquoted N123 is not a bind or a keyword and is left alone.
    QTest::newRow("rownum <= 1") << QStringLiteral(
                                        R"sql(select id from ly_assignment where ctrl_num=N123 and rownum <= 1)sql")
                                 << QStringLiteral(R"sql(select id from ly_assignment where ctrl_num=N123 LIMIT 1)sql")
                                 << QStringList{};
    // ROWNUM used as a value in the select list becomes row_number() OVER (): an empty window,
    // computed before the ORDER BY as ROWNUM is.
    QTest::newRow("rownum in the select list with ORDER BY")
        << QStringLiteral(R"sql(SELECT name as display,rownum as key FROM cartype ORDER BY upper(name))sql")
        << QStringLiteral(
               R"sql(SELECT name as display,row_number() OVER () as key FROM cartype ORDER BY upper(name))sql")
        << QStringList{};
    // A derived table without an alias gets the generated alias ora_q1 after its closing
    // parenthesis. Both uses of :DID map to the same $1.
    QTest::newRow("rownum over a derived table without alias")
        << QStringLiteral(R"sql(select rownum as department_id,department from (
Select distinct upper(trim(U.department)) as department
from Users U
Where (:DID = 0 or :DID = DomainID))
Order By department)sql")
        << QStringLiteral(R"sql(select row_number() OVER () as department_id,department from (
Select distinct upper(trim(U.department)) as department
from Users U
Where ($1 = 0 or $1 = DomainID)) ora_q1
Order By department)sql")
        << QStringList{QStringLiteral("DID")};
    // RowNum < 2 on the outer query over an ordered subquery keeps the subquery's order and
    // becomes LIMIT 1, written after the added alias.
    QTest::newRow("top-N over an ordered subquery") << QStringLiteral(R"sql(SELECT * FROM
( 
  SELECT * FROM CGI_RELEASE
  WHERE carid=:CarId
  ORDER BY domain_domainid
)
WHERE RowNum < 2)sql") << QStringLiteral(R"sql(SELECT * FROM
( 
  SELECT * FROM CGI_RELEASE
  WHERE carid=$1
  ORDER BY domain_domainid
) ora_q1 LIMIT 1)sql") << QStringList{QStringLiteral("CarId")};
    // A ROWNUM inside one UNION branch limits only that branch. The branch is put in parentheses
    // with LIMIT 1 inside, because a LIMIT after the last branch would apply to the whole union.
    // All three uses of :id become $1.
    QTest::newRow("rownum in a UNION branch") << QStringLiteral(R"sql(select * from 
(select AUCTION_ID,BUYER_ID,PADDLE_NUM,NAME,PHONE, 
 COMPANY_NAME,CHECKIN_DATE,CHECKOUT_DATE
 from vw_pl_auction_buyers
 where auction_id = :id 
 and buyer_id in (select buyer_id 
                           from pl_auction_inventory 
                           where auction_id = :id 
                           and nvl(is_sold,0) = 0
                           and willcall in ('Yes','Called')
                           and nvl(willcall_choice,' null ') <> 'Declined')
 union
 select auction_id, 0 buyer_id, 0 paddle_num, '@All' name, null phone, 
 null compnay_name, to_date(null) checkin_date, to_date(null) checkout_date
 from vw_pl_auction_buyers
 where auction_id = :id 
 and rownum < 2
)
order by paddle_num)sql") << QStringLiteral(R"sql(select * from 
(select AUCTION_ID,BUYER_ID,PADDLE_NUM,NAME,PHONE, 
 COMPANY_NAME,CHECKIN_DATE,CHECKOUT_DATE
 from vw_pl_auction_buyers
 where auction_id = $1 
 and buyer_id in (select buyer_id 
                           from pl_auction_inventory 
                           where auction_id = $1 
                           and ora_compat.ora_nvl(is_sold,0) = 0
                           and willcall in ('Yes','Called')
                           and ora_compat.ora_nvl(willcall_choice,' null ') <> 'Declined')
 union
 (select auction_id, 0 buyer_id, 0 paddle_num, '@All' name, null phone, 
 null compnay_name, to_date(null) checkin_date, to_date(null) checkout_date
 from vw_pl_auction_buyers
 where auction_id = $1 LIMIT 1)
) ora_q1
order by paddle_num)sql") << QStringList{QStringLiteral("id")};
    // ROWNUM picks rows before ORDER BY sorts them, so the limited query is wrapped. rownum < 3
    // keeps 2 rows inside, and the outer SELECT * sorts those two by name.
    QTest::newRow("rownum with ORDER BY limits before sorting")
        << QStringLiteral(R"sql(select name from cartype where rownum < 3 order by name)sql")
        << QStringLiteral(R"sql(SELECT * FROM (select name from cartype LIMIT 2) ora_q1 order by name)sql")
        << QStringList{};
    // rownum=1 inside a scalar subquery becomes LIMIT 1 inside that subquery. The outer comma join
    // cars, Users U has no (+) and is left as written. Only the blank before the final parenthesis
    // goes.
    QTest::newRow("rownum in a scalar subquery of the search template with a filter appended")
        << QStringLiteral(
               R"sql(select * from (Select cars.*, (select ly_assignment.charges_done  from ly_assignment  where ly_assignment.id=cars.ly_assignment_id  and rownum=1) as ly_charges_done, decode(nvl(ly_assignment_id,0),0,0,1) as network_link, (Select Organization From Users Where UserID=Cars.Sale_User) As Organization, (Select email From Users Where UserID=Cars.Sale_User) As email_buyer, (Select email From Users Where UserID=Cars.UserId) As email_seller, (Select domainid From Users Where UserID=Cars.Sale_User) As userdomainid, (Select domainid From Users Where UserID=Cars.UserId) As sellerdomainid from cars where DomainID=4) cars, Users U Where U.UserID=Cars.Sale_User     AND sale_price > 0     AND CARS.CLOSED<>99     AND TRUNC(CARS.SALE_DATE) Between To_Date('01-DEC-2026','DD-MON-YYYY') and To_Date('13-DEC-2026','DD-MON-YYYY') )sql")
        << QStringLiteral(
               R"sql(select * from (Select cars.*, (select ly_assignment.charges_done  from ly_assignment  where ly_assignment.id=cars.ly_assignment_id LIMIT 1) as ly_charges_done, (CASE WHEN (ora_compat.ora_nvl(ly_assignment_id,0)) = 0 THEN 0 ELSE 1 END) as network_link, (Select Organization From Users Where UserID=Cars.Sale_User) As Organization, (Select email From Users Where UserID=Cars.Sale_User) As email_buyer, (Select email From Users Where UserID=Cars.UserId) As email_seller, (Select domainid From Users Where UserID=Cars.Sale_User) As userdomainid, (Select domainid From Users Where UserID=Cars.UserId) As sellerdomainid from cars where DomainID=4) cars, Users U Where U.UserID=Cars.Sale_User     AND sale_price > 0     AND CARS.CLOSED<>99     AND TRUNC(CARS.SALE_DATE) Between To_Date('01-DEC-2026','DD-MON-YYYY') and To_Date('13-DEC-2026','DD-MON-YYYY'))sql")
        << QStringList{};
    // Binds are numbered in order of first appearance: :LoginDomain, inside the subquery, is $1,
    // and :UserName is $2.
    QTest::newRow("rownum in a login scalar subquery")
        << QStringLiteral(
               R"sql(select U.*, (select DomainID from Domain where Upper(ShortName)=Upper(:LoginDomain) and rownum < 2) as DomainID from Users U where Upper(U.UserName)=Upper(:UserName))sql")
        << QStringLiteral(
               R"sql(select U.*, (select DomainID from Domain where Upper(ShortName)=Upper($1) LIMIT 1) as DomainID from Users U where Upper(U.UserName)=Upper($2))sql")
        << QStringList{QStringLiteral("LoginDomain"), QStringLiteral("UserName")};
    // A NULL search value in DECODE becomes IS NULL. A DECODE without a default gives a CASE
    // without ELSE, which yields NULL. current_date-30 keeps its arithmetic on the new timestamp.
    QTest::newRow("decode with NULL search values and no default") << QStringLiteral(R"sql(select A.*,
(SELECT COUNT(1) AS CurrentBids from Cars,Bid 
 where cars.carid=bid.carid and cars.active=1 
 and cars.lotclosedatetime > current_date-30
 and bid.userid=:user_id) as CurrentBids,
(SELECT COUNT(1) AS PendingBids from cars 
 where active=1 and cars.lotclosedatetime < current_date
 and bidcurbid < lotreserveprice
 and biduserid=:user_id) as PendingBids
from (SELECT
SUM(decode(closed,0,1,0)*DECODE(buyerpayment_date,NULL,1,0)) AS UNPAID,
SUM(decode(closed,0,1,0)*DECODE(vehiclerelease_date,NULL,decode(buyerpayment_date,NULL,0,1))) AS NEEDSRELEASE,
SUM(decode(closed,0,1,0)*DECODE(vehiclerelease_date,NULL,0,DECODE(transportassigned_date,null,decode(transporterid,null,1),0))) AS NEEDSTRANSPORT,
SUM(DECODE(titlesent_date,NULL,0,1)) AS TITLESENT,
(count(1) - sum(decode(closed,99,1,0))) as PURCHASED,
max(trunc(C.sale_date)) as last_sale_date
FROM cars C
WHERE C.sale_user=:user_id) A)sql") << QStringLiteral(R"sql(select A.*,
(SELECT COUNT(1) AS CurrentBids from Cars,Bid 
 where cars.carid=bid.carid and cars.active=1 
 and cars.lotclosedatetime > localtimestamp(0)-30
 and bid.userid=$1) as CurrentBids,
(SELECT COUNT(1) AS PendingBids from cars 
 where active=1 and cars.lotclosedatetime < localtimestamp(0)
 and bidcurbid < lotreserveprice
 and biduserid=$1) as PendingBids
from (SELECT
SUM((CASE WHEN (closed) = 0 THEN 1 ELSE 0 END)*(CASE WHEN (buyerpayment_date) IS NULL THEN 1 ELSE 0 END)) AS UNPAID,
SUM((CASE WHEN (closed) = 0 THEN 1 ELSE 0 END)*(CASE WHEN (vehiclerelease_date) IS NULL THEN (CASE WHEN (buyerpayment_date) IS NULL THEN 0 ELSE 1 END) END)) AS NEEDSRELEASE,
SUM((CASE WHEN (closed) = 0 THEN 1 ELSE 0 END)*(CASE WHEN (vehiclerelease_date) IS NULL THEN 0 ELSE (CASE WHEN (transportassigned_date) IS NULL THEN (CASE WHEN (transporterid) IS NULL THEN 1 END) ELSE 0 END) END)) AS NEEDSTRANSPORT,
SUM((CASE WHEN (titlesent_date) IS NULL THEN 0 ELSE 1 END)) AS TITLESENT,
(count(1) - sum((CASE WHEN (closed) = 99 THEN 1 ELSE 0 END))) as PURCHASED,
max(trunc(C.sale_date)) as last_sale_date
FROM cars C
WHERE C.sale_user=$1) A)sql") << QStringList{QStringLiteral("user_id")};
    // Five distinct bind names give $1 to $5. Later uses of :DomainID, :owner and :seller_type
    // reuse the number of their first use. A Null result in DECODE is kept as ELSE Null in its
    // original spelling.
    QTest::newRow("decode with a NULL result and binds in a union of stages")
        << QStringLiteral(R"sql((select 0 as Pos,'QA' as sDesc,Count(1) as Ttl,
 Count(Decode(Sign(Age-:QA_Stale),1,1,Null)) As Stale
 from VW_HB_QA       
 where ((DomainID=:DomainID) or (0=:DomainID)) 
 and ((upper(nvl(owner,' null '))=upper(nvl(:owner,' null '))) or ('@ALL'=upper(nvl(:owner,' null '))))
 and ((upper(nvl(seller_type,' null '))=upper(nvl(:seller_type,' null '))) or ('@ALL'=upper(nvl(:seller_type,' null ')))))
union
(select 10 as Pos,'PreSale' as sDesc,Count(1) as Ttl,
 Count(Decode(Sign(Age-:PreSale_Stale),1,1,Null)) As Stale
 from VW_HB_PRESALE
 where ((DomainID=:DomainID) or (0=:DomainID)))
order by Pos)sql")
        << QStringLiteral(R"sql((select 0 as Pos,'QA' as sDesc,Count(1) as Ttl,
 Count((CASE WHEN (Sign(Age-$1)) = 1 THEN 1 ELSE Null END)) As Stale
 from VW_HB_QA       
 where ((DomainID=$2) or (0=$2)) 
 and ((upper(ora_compat.ora_nvl(owner,' null '))=upper(ora_compat.ora_nvl($3,' null '))) or ('@ALL'=upper(ora_compat.ora_nvl($3,' null '))))
 and ((upper(ora_compat.ora_nvl(seller_type,' null '))=upper(ora_compat.ora_nvl($4,' null '))) or ('@ALL'=upper(ora_compat.ora_nvl($4,' null ')))))
union
(select 10 as Pos,'PreSale' as sDesc,Count(1) as Ttl,
 Count((CASE WHEN (Sign(Age-$5)) = 1 THEN 1 ELSE Null END)) As Stale
 from VW_HB_PRESALE
 where ((DomainID=$2) or (0=$2)))
order by Pos)sql")
        << QStringList{QStringLiteral("QA_Stale"), QStringLiteral("DomainID"), QStringLiteral("owner"),
                       QStringLiteral("seller_type"), QStringLiteral("PreSale_Stale")};
    // seq.nextval becomes nextval('seq'). As the row after next shows, the sequence name is
    // lower-cased inside the quotes.
    QTest::newRow("sequence next value") << QStringLiteral(R"sql(select seq_cars.nextval nextid from dual)sql")
                                         << QStringLiteral(R"sql(select nextval('seq_cars') nextid from dual)sql")
                                         << QStringList{};
    QTest::newRow("sequence next value in upper case")
        << QStringLiteral(R"sql(SELECT seq_car_buyer_fee_schedule.nextval nextid FROM dual)sql")
        << QStringLiteral(R"sql(SELECT nextval('seq_car_buyer_fee_schedule') nextid FROM dual)sql") << QStringList{};
    QTest::newRow("sequence next value inside a join")
        << QStringLiteral(
               R"sql(Select I.CARID,I.DOMAINID,nvl(I.SALE_PRICE,0)as SALE_PRICE, nvl(I.NETWORKINVOICE_FEE,decode(nvl(I.LY_ASSIGNMENT_ID,0),0,0,150))as NETWORKINVOICE_FEE, SEQ_QB_INVOICE.NextVal as InvNum, ufn_cw_get_vehicle_type(C.Document,C.Condition,C.PL_Inventory_ID,C.LY_Assignment_ID) as vehicle_type From VW_HB_INVOICE_INFO I,CARS C Where C.carid=I.carid and I.carid=1201)sql")
        << QStringLiteral(
               R"sql(Select I.CARID,I.DOMAINID,ora_compat.ora_nvl(I.SALE_PRICE,0)as SALE_PRICE, ora_compat.ora_nvl(I.NETWORKINVOICE_FEE,(CASE WHEN (ora_compat.ora_nvl(I.LY_ASSIGNMENT_ID,0)) = 0 THEN 0 ELSE 150 END))as NETWORKINVOICE_FEE, nextval('seq_qb_invoice') as InvNum, ufn_cw_get_vehicle_type(C.Document,C.Condition,C.PL_Inventory_ID,C.LY_Assignment_ID) as vehicle_type From VW_HB_INVOICE_INFO I,CARS C Where C.carid=I.carid and I.carid=1201)sql")
        << QStringList{};
    // An empty string literal becomes NULL. :AppId and :AppID are one bind, so both are $1.
    QTest::newRow("empty string is NULL") << QStringLiteral(R"sql(select AppID, Id, Role, '' as Parent from App_Roles
where AppId=:AppId
union
select R.AppID, S.ID, S.Role, '->' || R.Role as Parent  from App_Roles R, App_SubRoles S
Where R.AppID=:AppID
and s.parent_role = r.id)sql") << QStringLiteral(R"sql(select AppID, Id, Role, NULL as Parent from App_Roles
where AppId=$1
union
select R.AppID, S.ID, S.Role, '->' || R.Role as Parent  from App_Roles R, App_SubRoles S
Where R.AppID=$1
and s.parent_role = r.id)sql") << QStringList{QStringLiteral("AppId")};
    // MINUS in any letter case is replaced by EXCEPT.
    QTest::newRow("MINUS becomes EXCEPT")
        << QStringLiteral(R"sql(select carid from cars minus select carid from tracking_log)sql")
        << QStringLiteral(R"sql(select carid from cars EXCEPT select carid from tracking_log)sql") << QStringList{};
    QTest::newRow("union inside a derived table without alias") << QStringLiteral(R"sql(select * from (
select '@All' as name from dual
union
select O.Name as name
from Owner O, DomainBilling DB
Where O.Name=DB.Name
and DB.DomainID = :DomainID 
)
order by upper(name))sql") << QStringLiteral(R"sql(select * from (
select '@All' as name from dual
union
select O.Name as name
from Owner O, DomainBilling DB
Where O.Name=DB.Name
and DB.DomainID = $1 
) ora_q1
order by upper(name))sql") << QStringList{QStringLiteral("DomainID")};
    QTest::newRow("package function and bind") << QStringLiteral(R"sql(select C.*,
pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve
from cars C
where C.carid = :key )sql") << QStringLiteral(R"sql(select C.*,
pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve
from cars C
where C.carid = $1)sql") << QStringList{QStringLiteral("key")};
    // In a three-part function name the first part is dropped, leaving package and function. A
    // two-part table name, here in FROM and in the UPDATE of the next row, keeps its prefix.
    QTest::newRow("owner-qualified package function")
        << QStringLiteral(
               R"sql(select CARROWEN.PKG_NOTIFY.EXPAND_EMAIL_TEMPLATE(T.id) as body from CARROWEN.CW_NOT_TEMPLATE T)sql")
        << QStringLiteral(
               R"sql(select PKG_NOTIFY.EXPAND_EMAIL_TEMPLATE(T.id) as body from CARROWEN.CW_NOT_TEMPLATE T)sql")
        << QStringList{};
    QTest::newRow("owner-qualified table update")
        << QStringLiteral(R"sql(update CARROWEN.CARS set TITLESENT_DATE='13-Dec-2026' where CARID=:OLD_CARID)sql")
        << QStringLiteral(R"sql(update CARROWEN.CARS set TITLESENT_DATE='13-Dec-2026' where CARID=$1)sql")
        << QStringList{QStringLiteral("OLD_CARID")};
    // A -- comment is removed up to its line break but not including it, so the next line still
    // starts on a new line; the blank before the comment stays.
    QTest::newRow("comment ends at the line break") << QStringLiteral(R"sql(SELECT shortname, fullname, 
lw, tw, lm, tm, lq, tq, ly, ty
FROM vw_hb_cars_entered_wmqy -- vw_hb_cars_entered_wmqy_region
order by ShortName, Fullname)sql") << QStringLiteral(R"sql(SELECT shortname, fullname, 
lw, tw, lm, tm, lq, tq, ly, ty
FROM vw_hb_cars_entered_wmqy 
order by ShortName, Fullname)sql") << QStringList{};
    QTest::newRow("quoted identifiers and NULL-safe concatenation")
        << QStringLiteral(
               R"sql(Select  'Bob Smith' as "F1" ,organization as "F2" ,buyer_billing_fax as "F3" ,ufn_string_strip(buyer_billing_fax) as fax ,trunc(current_date) as "F4" ,year||' '||make||' '||model as "F5" ,carid as "F6" ,vin as "F7" ,location_city||' '||location_statecode as "F8" ,transport_amt as "F9" ,transportassigned_desc as "F10" ,'Call first' as "F11" from VW_HB_NEEDTRANSPORT Where carid=1201)sql")
        << QStringLiteral(
               R"sql(Select  'Bob Smith' as "F1" ,organization as "F2" ,buyer_billing_fax as "F3" ,ufn_string_strip(buyer_billing_fax) as fax ,trunc(localtimestamp(0)) as "F4" ,year||' '||make||' '||model as "F5" ,carid as "F6" ,vin as "F7" ,location_city||' '||location_statecode as "F8" ,transport_amt as "F9" ,transportassigned_desc as "F10" ,'Call first' as "F11" from VW_HB_NEEDTRANSPORT Where carid=1201)sql")
        << QStringList{};
    // Nothing inside single-quoted text or double-quoted names is rewritten: sysdate, (+), rownum,
    // nvl, :bind and -- all pass through, and the doubled quote stays doubled.
    QTest::newRow("literals and quoted names are never rewritten")
        << QStringLiteral(
               R"sql(select 'sysdate (+) rownum '' nvl(x,1) :bind -- no comment' as "current_date", "rownum", "Nvl" from dual)sql")
        << QStringLiteral(
               R"sql(select 'sysdate (+) rownum '' nvl(x,1) :bind -- no comment' as "current_date", "rownum", "Nvl" from dual)sql")
        << QStringList{};
    // Date arithmetic such as trunc(current_date)-1 keeps its operator. To_Date with an explicit
    // format and a four-digit year is left unchanged.
    QTest::newRow("date arithmetic and date texts")
        << QStringLiteral(
               R"sql(update cars set   lotstatus='Sealed',   lotopendatetime=trunc(current_date)-1,   lotclosedatetime=To_Date('13-DEC-2026 10:00:00','DD-MON-YYYY HH24:MI:SS') where userid=9644 and carid in (1201))sql")
        << QStringLiteral(
               R"sql(update cars set   lotstatus='Sealed',   lotopendatetime=trunc(localtimestamp(0))-1,   lotclosedatetime=To_Date('13-DEC-2026 10:00:00','DD-MON-YYYY HH24:MI:SS') where userid=9644 and carid in (1201))sql")
        << QStringList{};
    QTest::newRow("days between two dates")
        << QStringLiteral(
               R"sql(select * from cars Where (CLOSED=99) And (Trunc(current_date)-Trunc(Date_SaleApproved))<=1)sql")
        << QStringLiteral(
               R"sql(select * from cars Where (CLOSED=99) And (Trunc(localtimestamp(0))-Trunc(Date_SaleApproved))<=1)sql")
        << QStringList{};
    QTest::newRow("nvl with current_date")
        << QStringLiteral(R"sql(SELECT pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve,
NVL(LotOpenDateTime, Current_Date) As LotOpenDateTime, LotCloseDateTime, 
LotBidIncrement, LotStatus, LotReservePrice, TitleInHand, QA_Status,quicksale_price
FROM Cars C
WHERE C.carid = :ACarID)sql")
        << QStringLiteral(R"sql(SELECT pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve,
ora_compat.ora_nvl(LotOpenDateTime, localtimestamp(0)) As LotOpenDateTime, LotCloseDateTime, 
LotBidIncrement, LotStatus, LotReservePrice, TitleInHand, QA_Status,quicksale_price
FROM Cars C
WHERE C.carid = $1)sql")
        << QStringList{QStringLiteral("ACarID")};
    QTest::newRow("statistics with text macros filled in")
        << QStringLiteral(
               R"sql(select count(carid) as cnt, trunc(sale_date, 'month') as day from cars where trunc(sale_date) between :startdate and :enddate and ((nvl(DomainID,0) = nvl(:DomainID,0)) or (0 = nvl(:DomainID,0))) and ((nvl(UserID,0) = nvl(:UserID,0)) or (0 = nvl(:UserID,0))) and ((upper(nvl(owner,' null ')) = upper(nvl(:Owner,' null '))) or ('@ALL' = upper(nvl(:Owner,' null ')))) and ((upper(nvl(seller_type,' null ')) = upper(nvl(:Seller_Type,' null '))) or ('@ALL' = upper(nvl(:Seller_Type,' null ')))) and (1=1) and (1=1) group by trunc(sale_date, 'month') order by day)sql")
        << QStringLiteral(
               R"sql(select count(carid) as cnt, trunc(sale_date, 'month') as day from cars where trunc(sale_date) between $1 and $2 and ((ora_compat.ora_nvl(DomainID,0) = ora_compat.ora_nvl($3,0)) or (0 = ora_compat.ora_nvl($3,0))) and ((ora_compat.ora_nvl(UserID,0) = ora_compat.ora_nvl($4,0)) or (0 = ora_compat.ora_nvl($4,0))) and ((upper(ora_compat.ora_nvl(owner,' null ')) = upper(ora_compat.ora_nvl($5,' null '))) or ('@ALL' = upper(ora_compat.ora_nvl($5,' null ')))) and ((upper(ora_compat.ora_nvl(seller_type,' null ')) = upper(ora_compat.ora_nvl($6,' null '))) or ('@ALL' = upper(ora_compat.ora_nvl($6,' null ')))) and (1=1) and (1=1) group by trunc(sale_date, 'month') order by day)sql")
        << QStringList{QStringLiteral("startdate"), QStringLiteral("enddate"), QStringLiteral("DomainID"),
                       QStringLiteral("UserID"),    QStringLiteral("Owner"),   QStringLiteral("Seller_Type")};
    // to_date with a single argument is kept as written, and the statement's leading and trailing
    // blanks are removed.
    QTest::newRow("to_date with one argument")
        << QStringLiteral(
               R"sql(     select to_date('01-Dec-2026') as from_date,to_date('13-Dec-2026') as to_date,I.buyerpayment_wire_number,     I.owner,I.carid     from cars I     where I.buyerpayment_date is not null     and I.sale_date is not null     and I.buyerpayment_date between to_date('01-Dec-2026') and to_date('13-Dec-2026')     order by I.owner,I.carid )sql")
        << QStringLiteral(
               R"sql(select to_date('01-Dec-2026') as from_date,to_date('13-Dec-2026') as to_date,I.buyerpayment_wire_number,     I.owner,I.carid     from cars I     where I.buyerpayment_date is not null     and I.sale_date is not null     and I.buyerpayment_date between to_date('01-Dec-2026') and to_date('13-Dec-2026')     order by I.owner,I.carid)sql")
        << QStringList{};
    QTest::newRow("custom filter text appended best effort")
        << QStringLiteral(
               R"sql(select * from (Select cars.*, decode(nvl(ly_assignment_id,0),0,0,1) as network_link from cars where DomainID=4) cars  Where Trunc(current_date)=Trunc(BuyerInvoice_date))sql")
        << QStringLiteral(
               R"sql(select * from (Select cars.*, (CASE WHEN (ora_compat.ora_nvl(ly_assignment_id,0)) = 0 THEN 0 ELSE 1 END) as network_link from cars where DomainID=4) cars  Where Trunc(localtimestamp(0))=Trunc(BuyerInvoice_date))sql")
        << QStringList{};
    QTest::newRow("decode on a line break and instr")
        << QStringLiteral(R"sql(select id,assignment_id,user_id,added_date,username,cmts,private,
decode(instr(cmts,chr(13)),0,0,1) as multi
from pl_inventory_comment
where assignment_id=:id
order by added_date desc)sql")
        << QStringLiteral(R"sql(select id,assignment_id,user_id,added_date,username,cmts,private,
(CASE WHEN (instr(cmts,chr(13))) = 0 THEN 0 ELSE 1 END) as multi
from pl_inventory_comment
where assignment_id=$1
order by added_date desc)sql")
        << QStringList{QStringLiteral("id")};
    // Binds are replaced in place, so the blanks inside cw_get_user_manages( $1 ) stay.
    QTest::newRow("seller condition with instr and a server function")
        << QStringLiteral(
               R"sql(select count(1) from cars where (instr(','||to_char(userid)||',',','||cw_get_user_manages( :user_id )||',')>0)
or (userid=:user_id))sql")
        << QStringLiteral(
               R"sql(select count(1) from cars where (instr(','||to_char(userid)||',',','||cw_get_user_manages( $1 )||',')>0)
or (userid=$1))sql")
        << QStringList{QStringLiteral("user_id")};
    // Only the (+) side needs its alias; the partner column sale_user may be written without one.
    QTest::newRow("outer join partner written without alias")
        << QStringLiteral("select c.carid, u.username from cars c, users u where u.userid(+) = sale_user")
        << QStringLiteral("select c.carid, u.username from cars c LEFT JOIN users u ON u.userid = sale_user")
        << QStringList{};
    // 3 > rownum is read as rownum < 3, giving LIMIT 2.
    QTest::newRow("rownum compared the other way round")
        << QStringLiteral("select name from cartype where 3 > rownum")
        << QStringLiteral("select name from cartype LIMIT 2") << QStringList{};
    // rownum > 1 never holds: the first candidate would be numbered 1 and fail, so no row ever
    // reaches 2. The query gets LIMIT 0, and the other conditions stay.
    QTest::newRow("rownum greater than one is never true")
        << QStringLiteral("select name from cartype where rownum > 1 and name is not null")
        << QStringLiteral("select name from cartype where name is not null LIMIT 0") << QStringList{};
    // rownum <= 10 allows 10 rows and rownum < 4 allows 3, so the smaller, LIMIT 3, is used. The
    // parentheses around the second test go with it.
    QTest::newRow("several rownum limits take the smallest")
        << QStringLiteral("select name from cartype where rownum <= 10 and (rownum < 4)")
        << QStringLiteral("select name from cartype LIMIT 3") << QStringList{};
    QTest::newRow("sysdate with parentheses and MINUS in upper case")
        << QStringLiteral("select sysdate() - 1 from dual MINUS select trunc(SYSDATE) from dual")
        << QStringLiteral("select localtimestamp(0) - 1 from dual EXCEPT select trunc(localtimestamp(0)) from dual")
        << QStringList{};
    // NVL2(a, b, c) becomes a CASE testing a IS NOT NULL. DECODE with one pair and no default has
    // no ELSE.
    QTest::newRow("nvl2 and decode without default")
        << QStringLiteral("select decode(closed, 0, 'open') a, nvl2(sale_date, 1, 0) b from cars")
        << QStringLiteral("select (CASE WHEN (closed) = 0 THEN 'open' END) a, "
                          "(CASE WHEN (sale_date) IS NOT NULL THEN 1 ELSE 0 END) b from cars")
        << QStringList{};
    // PostgreSQL lets the ORDER BY of a UNION name only output columns, not expressions such as
    // upper(display). So the union is wrapped in SELECT * FROM (...) ora_q1, with the ORDER BY
    // outside.
    QTest::newRow("ORDER BY expression over a UNION")
        << QStringLiteral("select name as display from cartype union select 'x' from dual order by upper(display)")
        << QStringLiteral("SELECT * FROM (select name as display from cartype union select 'x' from dual) ora_q1 "
                          "order by upper(display)")
        << QStringList{};
    // Bind names match without regard to case, and the list keeps the spelling of the first use,
    // UserID; :x then gets $2.
    QTest::newRow("bind names match regardless of case")
        << QStringLiteral("select * from users where userid = :UserID or manager_id = :userid or :x = 0")
        << QStringLiteral("select * from users where userid = $1 or manager_id = $1 or $2 = 0")
        << QStringList{QStringLiteral("UserID"), QStringLiteral("x")};
    // In ORDER BY, price means the alias, so abs(price) becomes abs((price + 1)) even though a
    // column of that name exists.
    QTest::newRow("alias whose expression uses a column of its own name")
        << QStringLiteral("select price + 1 as price from cars order by abs(price)")
        << QStringLiteral("select price + 1 as price from cars order by abs((price + 1))") << QStringList{};
    // A DELETE written without FROM gets FROM inserted after the verb.
    QTest::newRow("DELETE without FROM") << QStringLiteral("delete Car_Watch where UserID=7 and CarID=1201")
                                         << QStringLiteral("delete FROM Car_Watch where UserID=7 and CarID=1201")
                                         << QStringList{};
    // A bind on the right of rownum <= is used directly as the LIMIT.
    QTest::newRow("rownum against a bind")
        << QStringLiteral("select * from (select carid from cars order by carid) where rownum <= :n")
        << QStringLiteral("select * from (select carid from cars order by carid) ora_q1 LIMIT $1")
        << QStringList{QStringLiteral("n")};
    // :n > rownum allows n - 1 rows and rownum <= 100 allows 100, so the smaller is picked at run
    // time. For n = 5: greatest(4, 0) = 4 and least(4, 100) = 4. For n = 0, greatest keeps the
    // limit at 0 rather than -1.
    QTest::newRow("rownum below a bind and a number")
        << QStringLiteral("select carid from cars where :n > rownum and rownum <= 100")
        << QStringLiteral("select carid from cars LIMIT least(greatest($1 - 1, 0), 100)")
        << QStringList{QStringLiteral("n")};
    // A name glued to a number, as in -1Where, gets a blank inserted between them.
    QTest::newRow("name glued to a number")
        << QStringLiteral("Update Cars Set  TRANSPORTERID=-1Where CarID=1201")
        << QStringLiteral("Update Cars Set  TRANSPORTERID=-1 Where CarID=1201") << QStringList{};
    // 2.5E-1 is read as one number, exponent included, so the blank goes before x and not after
    // the E.
    QTest::newRow("number with exponent stays whole")
        << QStringLiteral("select 1e3 as n, 2.5E-1x from dual") << QStringLiteral("select 1e3 as n, 2.5E-1 x from dual")
        << QStringList{};
}

void TestRewriter::translate()
{
    QFETCH(QString, oracle);
    QFETCH(QString, expected);
    QFETCH(QStringList, binds);
    Rewriter rewriter;
    const Translation t = rewriter.translate(oracle);
    QCOMPARE(t.statement.sql, expected);
    QCOMPARE(t.statement.binds, binds);
    // The expected kind comes from the first word of the expected text: insert, update or delete
    // mean Exec, and anything else means Query, including a leading parenthesis.
    const QString verb = expected.section(QLatin1Char(' '), 0, 0).toLower();
    const bool writes =
        verb == QLatin1String("insert") || verb == QLatin1String("update") || verb == QLatin1String("delete");
    QCOMPARE(t.kind, writes ? Translation::Kind::Exec : Translation::Kind::Query);
}

// Each row pairs input that must be refused with a piece of the error message, matched without
// case.
void TestRewriter::rejects_data()
{
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("reason");

    // ROWNUM is accepted only as limits joined by AND in a SELECT, so it is refused under OR and
    // in DML. It is also refused next to an aggregate, DISTINCT or GROUP BY, where a LIMIT after
    // the grouping would count different rows.
    QTest::newRow("rownum under OR") << "select * from cartype where rownum < 5 or name = 'x'"
                                     << "ROWNUM is supported only";
    QTest::newRow("rownum in DML") << "delete from tracking_log where rownum < 2"
                                   << "ROWNUM is supported only";
    QTest::newRow("rownum with aggregate") << "select count(*) from cars where rownum < 100"
                                           << "GROUP BY, DISTINCT or aggregates";
    QTest::newRow("rownum with DISTINCT and ORDER BY")
        << "select distinct make from cars where rownum < 10 order by make"
        << "GROUP BY, DISTINCT or aggregates";
    // (+) is refused under OR, next to explicit JOIN syntax, and in two tables outer-joined to
    // each other. It is also refused on both sides of one condition, without a table alias, with
    // an alias not in FROM, without any FROM, and in UPDATE.
    QTest::newRow("(+) under OR") << "select * from cars c, users u where u.userid(+) = c.sale_user or c.carid = 1"
                                  << "combined with OR";
    QTest::newRow("(+) with JOIN syntax")
        << "select * from cars c join users u on u.userid = c.sale_user, ly_assignment l "
           "where l.id(+) = c.ly_assignment_id"
        << "mixed with JOIN syntax";
    QTest::newRow("(+) cycle") << "select * from cars a, users b where a.carid(+) = b.userid and b.userid(+) = a.carid"
                               << "form a cycle";
    QTest::newRow("(+) on both sides") << "select * from cars a, users b where a.carid(+) = b.userid(+)"
                                       << "only one table";
    QTest::newRow("(+) without alias") << "select * from cars c, users u where userid(+) = c.sale_user"
                                       << "with its table alias";
    QTest::newRow("(+) on unknown alias") << "select * from cars c, users u where q.id(+) = c.carid"
                                          << "not in the FROM list";
    QTest::newRow("(+) without FROM") << "select 1 where c.carid(+) = 1"
                                      << "needs the tables in a FROM list";
    QTest::newRow("(+) in UPDATE") << "update cars c set closed = 1 where c.carid(+) = 1"
                                   << "(+) is supported only";
    // An unclosed quote, quoted name, comment or parenthesis is reported, and so is a closing
    // parenthesis without its partner.
    QTest::newRow("open text") << "select 'Bob from users"
                               << "text in quotes is not closed";
    QTest::newRow("open quoted name") << "select \"F1 from users"
                                      << "quoted name is not closed";
    QTest::newRow("open comment") << "select 1 from dual /* note"
                                  << "comment is not closed";
    QTest::newRow("open parenthesis") << "select (1 from dual"
                                      << "'(' is not closed";
    QTest::newRow("extra parenthesis") << "select 1) from dual"
                                       << "')' without its '('";
    // A $ character is refused wherever it appears, whether as a numbered parameter or as dollar
    // quoting.
    QTest::newRow("dollar parameter") << "select * from users where userid = $1"
                                      << "unexpected character '$'";
    QTest::newRow("dollar quoting") << "select $$x$$ from dual"
                                    << "unexpected character '$'";
    // Outside a BEGIN block only one statement is accepted. Text that is empty after blanks or
    // comments is refused.
    QTest::newRow("two statements") << "update cars set closed=0; delete from cars"
                                    << "one statement at a time";
    QTest::newRow("empty") << "  \r\n "
                           << "empty";
    QTest::newRow("comment only") << "-- nothing here"
                                  << "empty";
    // A block must run from BEGIN to END and hold only procedure calls and plain statements, each
    // closed by ;. DECLARE, assignments and IF are refused.
    QTest::newRow("DECLARE block") << "declare x number; begin null; end;"
                                   << "DECLARE";
    QTest::newRow("block without END") << "begin update cars set closed=0;"
                                       << "must end with END";
    QTest::newRow("block without last ;") << "begin update cars set closed=0 end;"
                                          << "needs a ';'";
    QTest::newRow("assignment in block") << "begin :x := 1; end;"
                                         << "procedure calls can stand";
    QTest::newRow("IF in block") << "begin if 1=1 then null; end if; end;"
                                 << "procedure calls can stand";
    // CONNECT BY, SELECT INTO, DECODE with fewer than three arguments or with an empty one, NVL2
    // without three arguments, and a UNION missing its second query are all refused.
    QTest::newRow("CONNECT BY") << "select id from pl_domain start with id = 1 connect by prior id = parent_id"
                                << "CONNECT BY";
    QTest::newRow("SELECT INTO") << "select carid into tmp_cars from cars"
                                 << "INTO is not supported";
    QTest::newRow("DECODE with two arguments") << "select decode(closed, 0) from cars"
                                               << "at least three";
    QTest::newRow("DECODE with an empty argument") << "select decode(closed, , 1, 0) from cars"
                                                   << "empty argument";
    QTest::newRow("NVL2 with two arguments") << "select nvl2(closed, 1) from cars"
                                             << "NVL2 needs three";
    QTest::newRow("UNION without second query") << "select 1 from dual union"
                                                << "lacks a query";
    // 500 nested parentheses exceed the nesting limit.
    QTest::newRow("nesting too deep") << QStringLiteral("select %1 1 %2 from dual")
                                             .arg(QString(500, QLatin1Char('(')), QString(500, QLatin1Char(')')))
                                      << "nested too deeply";
    QTest::newRow("EXEC without name") << "exec"
                                       << "needs a procedure name";
    // Each DECODE level repeats its first argument in four WHEN branches, so twelve levels would
    // copy x 4^12 = 16,777,216 times; the rewriter refuses this as too large.
    QString nested = QStringLiteral("x");
    for (int i = 0; i < 12; ++i)
        nested = QStringLiteral("decode(%1, 1, 'a', 2, 'b', 3, 'c', 4, 'd')").arg(nested);
    QTest::newRow("DECODE nested without bound") << QStringLiteral("select %1 from dual").arg(nested) << "too large";
}

// QFAIL fires if the text translates at all. Otherwise the message must contain the reason and
// start with the fixed prefix.
void TestRewriter::rejects()
{
    QFETCH(QString, oracle);
    QFETCH(QString, reason);
    Rewriter rewriter;
    try {
        const Translation t = rewriter.translate(oracle);
        QFAIL(qPrintable(QStringLiteral("translated to: ") + t.statement.sql));
    } catch (const DialectError& e) {
        QVERIFY2(e.message().contains(reason, Qt::CaseInsensitive), qPrintable(e.message()));
        QVERIFY(e.message().startsWith(QLatin1String("Cannot translate the SQL statement: ")));
    }
}

// A block of plain statements becomes Kind::Block with one statement per ;, with BEGIN, END, NULL
// and COMMIT removed. A block holding just one procedure call becomes Kind::Call. Binds are
// numbered per statement, which is why CarID is $1 in both statements of the shared-transaction
// row.
void TestRewriter::blocks_data()
{
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("statements"); // Call: the one CALL statement
    QTest::addColumn<QStringList>("binds");      // per statement, comma-joined
    QTest::addColumn<QStringList>("calls");      // qualified procedure names

    QTest::newRow("security save script")
        << QStringLiteral("begin \r\n"
                          "Delete From App_Security Where AppID=3;\r\n"
                          "insert into App_Security (AppID, UserID, Form, Control, Value, FormMode, ID) values "
                          "(3, 'R5', 'TfrmMain', 'actAssignToBuyer', 1, 0, 0);\r\n"
                          "update App_Roles set tabs = 'Summary,Locate' where AppID = 3 And Id = '5';\r\n"
                          "end;")
        << int(Translation::Kind::Block)
        << QStringList{QStringLiteral("Delete From App_Security Where AppID=3"),
                       QStringLiteral("insert into App_Security (AppID, UserID, Form, Control, Value, FormMode, ID) "
                                      "values (3, 'R5', 'TfrmMain', 'actAssignToBuyer', 1, 0, 0)"),
                       QStringLiteral("update App_Roles set tabs = 'Summary,Locate' where AppID = 3 And Id = '5'")}
        << QStringList{QString(), QString(), QString()} << QStringList{};
    QTest::newRow("make payment")
        << QStringLiteral("begin\n"
                          "  update cars set     FUND_TYPE = 'Wire',\n"
                          "    BUYERPAYMENT_DATE = to_date('13-Dec-2026','DD-MON-YYYY'),\n"
                          "    BUYERPAYMENT_WIRE_NUMBER = 'W-1'  where carid=1201;\n"
                          "  update cars set     FUND_TYPE = 'Wire',\n"
                          "    BUYERPAYMENT_WIRE_NUMBER = 'W-1'  where carid=1202;\n"
                          "end;")
        << int(Translation::Kind::Block)
        << QStringList{QStringLiteral("update cars set     FUND_TYPE = 'Wire',\n"
                                      "    BUYERPAYMENT_DATE = to_date('13-Dec-2026','DD-MON-YYYY'),\n"
                                      "    BUYERPAYMENT_WIRE_NUMBER = 'W-1'  where carid=1201"),
                       QStringLiteral("update cars set     FUND_TYPE = 'Wire',\n"
                                      "    BUYERPAYMENT_WIRE_NUMBER = 'W-1'  where carid=1202")}
        << QStringList{QString(), QString()} << QStringList{};
    // An unqualified procedure name gets the default schema prefix and is lower-cased. The 13
    // binds map in order to $1 through $13.
    QTest::newRow("bid procedure with out binds")
        << QStringLiteral("BEGIN\n  placebid(:nBidderID,:nCarID,:nBidAmt,:nIsBidAgent,:nIsAggressive,:nIsInternal,"
                          ":sLogInternal,:rwinnerid,:ramt,:rinc,:rauctiontype,:rMsg,:rRetVal);\nEND;")
        << int(Translation::Kind::Call)
        << QStringList{QStringLiteral("CALL carrowen.placebid($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)")}
        << QStringList{QStringLiteral("nBidderID,nCarID,nBidAmt,nIsBidAgent,nIsAggressive,nIsInternal,sLogInternal,"
                                      "rwinnerid,ramt,rinc,rauctiontype,rMsg,rRetVal")}
        << QStringList{QStringLiteral("carrowen.placebid")};
    QTest::newRow("call and statement share a transaction")
        << QStringLiteral(
               "BEGIN\n  CARROWEN.USP_CW_RESET_CAR(:CarID, :rMsg);\n"
               "  update cars set lotstatus = 'Reset', lotopendatetime = sysdate where carid = :CarID;\nEND;")
        << int(Translation::Kind::Block)
        << QStringList{QStringLiteral("CALL carrowen.usp_cw_reset_car($1, $2)"),
                       QStringLiteral("update cars set lotstatus = 'Reset', lotopendatetime = localtimestamp(0) "
                                      "where carid = $1")}
        << QStringList{QStringLiteral("CarID,rMsg"), QStringLiteral("CarID")}
        << QStringList{QStringLiteral("carrowen.usp_cw_reset_car")};
    QTest::newRow("NULL and COMMIT inside a block")
        << QStringLiteral("begin null; update cars set closed = 0 where carid = 7; commit; end;")
        << int(Translation::Kind::Block) << QStringList{QStringLiteral("update cars set closed = 0 where carid = 7")}
        << QStringList{QString()} << QStringList{};
    // EXEC accepts expression arguments: NVL and sysdate inside them are rewritten as in a query,
    // and the owner part of the three-part name is dropped.
    QTest::newRow("package procedure with expressions")
        << QStringLiteral("exec CARROWEN.PKG_NOTIFY.EXPAND_EMAIL_TEMPLATE(:tid, nvl(:domain, 0), sysdate, :rsubj)")
        << int(Translation::Kind::Call)
        << QStringList{QStringLiteral(
               "CALL pkg_notify.expand_email_template($1, ora_compat.ora_nvl($2, 0), localtimestamp(0), $3)")}
        << QStringList{QStringLiteral("tid,domain,rsubj")}
        << QStringList{QStringLiteral("pkg_notify.expand_email_template")};
}

void TestRewriter::blocks()
{
    QFETCH(QString, oracle);
    QFETCH(int, kind);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, binds);
    QFETCH(QStringList, calls);
    Rewriter rewriter;
    const Translation t = rewriter.translate(oracle);
    QCOMPARE(int(t.kind), kind);
    // A Call keeps its statement in t.statement and leaves blockStatements empty, so both kinds
    // are compared through the same list.
    QList<hb::dialect::Statement> got = t.blockStatements;
    if (t.kind == Translation::Kind::Call) {
        QVERIFY(got.isEmpty());
        got = {t.statement};
    }
    QCOMPARE(got.size(), statements.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].sql, statements[i]);
        QCOMPARE(got[i].binds.join(QLatin1Char(',')), binds[i]);
    }
    QStringList callNames;
    for (const ProcedureCall& c : t.calls)
        callNames << c.qualifiedName();
    QCOMPARE(callNames, calls);
}

void TestRewriter::commit_data()
{
    QTest::addColumn<QString>("oracle");
    // COMMIT in any case, with or without WORK and ;, and surrounded by line breaks, is
    // Kind::Commit with no SQL text.
    QTest::newRow("lower") << "commit";
    QTest::newRow("with WORK and ;") << "COMMIT WORK;";
    QTest::newRow("surrounded") << "\r\n  Commit  \r\n";
}

void TestRewriter::commit()
{
    QFETCH(QString, oracle);
    const Translation t = Rewriter().translate(oracle);
    QCOMPARE(t.kind, Translation::Kind::Commit);
    QVERIFY(t.statement.sql.isEmpty());
}

// Names are trimmed and lower-cased unless double-quoted. An owner prefix is dropped from three
// parts, and a bare name gets the default schema. Four parts, an empty part, a literal, arguments,
// or a trailing statement make the name invalid; those rows expect an empty string.
void TestRewriter::procedureNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("qualified"); // empty: rejected

    QTest::newRow("bare") << "USP_HB_AWARD_CAR"
                          << "carrowen.usp_hb_award_car";
    QTest::newRow("owner") << "CARROWEN.PLACEBID"
                           << "carrowen.placebid";
    QTest::newRow("package") << "PKG_PL_COMPLEX_PAYMENT.DELETE_BUYER_PAYMENT_TYPE_2"
                             << "pkg_pl_complex_payment.delete_buyer_payment_type_2";
    QTest::newRow("owner and package") << "CARROWEN.PKG_NOTIFY.EXPAND_EMAIL_TEMPLATE"
                                       << "pkg_notify.expand_email_template";
    QTest::newRow("spaces around") << "  placebid "
                                   << "carrowen.placebid";
    QTest::newRow("quoted mixed case") << "\"MyPkg\".Proc"
                                       << "\"MyPkg\".proc";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("four parts") << "a.b.c.d"
                                << "";
    QTest::newRow("statement smuggled in") << "placebid; drop table cars"
                                           << "";
    QTest::newRow("arguments in the name") << "placebid(1)"
                                           << "";
    QTest::newRow("empty part") << "carrowen..placebid"
                                << "";
    QTest::newRow("literal") << "'placebid'"
                             << "";
}

void TestRewriter::procedureNames()
{
    QFETCH(QString, name);
    QFETCH(QString, qualified);
    // A name that resolves must match the expected text. One that throws must belong to a row
    // expecting an empty string and carry the invalid-name message.
    try {
        const ProcedureCall call = Rewriter::resolveProcedure(name);
        QCOMPARE(call.qualifiedName(), qualified);
    } catch (const DialectError& e) {
        QVERIFY2(qualified.isEmpty(), qPrintable(e.message()));
        QVERIFY(e.message().contains(QLatin1String("not a valid procedure name")));
    }
}

// Out-only names are matched without case, so RMSG covers :rMsg. That argument becomes NULL and is
// left out of the binds, the literal 'X' passes through, and :FEE keeps $2.
void TestRewriter::callStatementPassesNullForOutBinds()
{
    // FEE is in and out, so it keeps its value; RMSG is out only.
    const ProcedureCall call = Rewriter::resolveProcedure(
        QStringLiteral("USP_PL_CALCULATE_BUYER_FEE"),
        {QStringLiteral(":CarID"), QStringLiteral(":FEE"), QStringLiteral(":rMsg"), QStringLiteral("'X'")});
    const hb::dialect::Statement st = Rewriter::callStatement(call, {QStringLiteral("RMSG")});
    QCOMPARE(st.sql, QStringLiteral("CALL carrowen.usp_pl_calculate_buyer_fee($1, $2, NULL, 'X')"));
    QCOMPARE(st.binds, (QStringList{QStringLiteral("CarID"), QStringLiteral("FEE")}));
}

// Each argument is blank, a bind name with other characters glued on, or an expression holding a
// second statement; callStatement must throw for every one.
void TestRewriter::callStatementChecksArguments_data()
{
    QTest::addColumn<QString>("arg");
    QTest::newRow("bind name with a statement after it") << ":rMsg);drop table cars;--";
    QTest::newRow("bind name with an operator") << ":my-param";
    QTest::newRow("empty") << " ";
    QTest::newRow("statement in an expression") << "1; delete from cars";
}

void TestRewriter::callStatementChecksArguments()
{
    QFETCH(QString, arg);
    const ProcedureCall call =
        Rewriter::resolveProcedure(QStringLiteral("COPY_ROLE"), {QStringLiteral(":RoleID"), arg});
    QVERIFY_THROWS_EXCEPTION(DialectError, Rewriter::callStatement(call, {QStringLiteral("rMsg")}));
}

void TestRewriter::dateTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Two-digit years 00 to 49 become 2000 to 2049, and 50 to 99 become 1950 to 1999. Month names
    // may be short or full and in any case. Four-digit years, words that are not months, and dates
    // with other text around them are left alone.
    QTest::newRow("this century") << "13-Dec-26"
                                  << "13-Dec-2026";
    QTest::newRow("last century") << "01-Jan-55"
                                  << "01-Jan-1955";
    QTest::newRow("boundary 49") << "01-JAN-49"
                                 << "01-JAN-2049";
    QTest::newRow("boundary 50") << "01-jan-50"
                                 << "01-jan-1950";
    QTest::newRow("year 00") << "02-Feb-00"
                             << "02-Feb-2000";
    QTest::newRow("year 99") << "31-Dec-99"
                             << "31-Dec-1999";
    QTest::newRow("with time") << "1-Oct-26 10:00:00"
                               << "1-Oct-2026 10:00:00";
    QTest::newRow("full month name") << "4-July-76"
                                     << "4-July-1976";
    QTest::newRow("four-digit year untouched") << "13-Dec-2026"
                                               << "13-Dec-2026";
    QTest::newRow("not a month") << "13-Foo-26"
                                 << "13-Foo-26";
    QTest::newRow("plain text") << "Ford F150"
                                << "Ford F150";
    QTest::newRow("embedded") << "see 13-Dec-26"
                              << "see 13-Dec-26";
}

void TestRewriter::dateTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(Rewriter::normalizeDateText(value), expected);
}

void TestRewriter::cacheKeepsRecentlyUsedTranslations()
{
    // The argument 2 is the cache size. a and b are stored, using a again makes it the most
    // recent, and adding c then evicts b, the least recently used.
    Rewriter rewriter(2);
    const QString a = QStringLiteral("select seq_cars.nextval nextid from dual");
    const QString b = QStringLiteral("select current_date as now from dual");
    const QString c = QStringLiteral("select * from cartype where rownum < 3");
    const Translation first = rewriter.translate(a);
    rewriter.translate(b);
    const Translation again = rewriter.translate(a); // a is now the most recent
    QCOMPARE(again.statement.sql, first.statement.sql);
    rewriter.translate(c);
    QCOMPARE(rewriter.cachedCount(), 2);
    QVERIFY(rewriter.isCached(a));
    QVERIFY(!rewriter.isCached(b));
    QVERIFY(rewriter.isCached(c));
    rewriter.clearCache();
    QCOMPARE(rewriter.cachedCount(), 0);

    // A huge text is translated but not kept.
    QString huge = QStringLiteral("select carid from cars where carid in (0");
    for (int i = 1; i < 14000; ++i) // about 73 K characters
        huge += QStringLiteral(",%1").arg(i);
    huge += QLatin1Char(')');
    // The long IN list is translated in full, as its end shows, but it is not stored in the cache.
    QVERIFY(rewriter.translate(huge).statement.sql.endsWith(QLatin1String(",13999)")));
    QVERIFY(!rewriter.isCached(huge));
}

// A refused text throws on every attempt and never enters the cache, so the count stays 0.
void TestRewriter::failuresAreNotCached()
{
    Rewriter rewriter;
    const QString bad = QStringLiteral("select * from cars where rownum < 5 or carid = 1");
    QVERIFY_THROWS_EXCEPTION(DialectError, rewriter.translate(bad));
    QVERIFY_THROWS_EXCEPTION(DialectError, rewriter.translate(bad));
    QCOMPARE(rewriter.cachedCount(), 0);
}

// Expected texts come from translateUncached, which bypasses any cache. Four threads each run 300
// rounds over 12 texts, sharing a cache that holds only 5.
void TestRewriter::concurrentTranslationsAgree()
{
    QStringList texts;
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        texts << QStringLiteral("select c.carid, u.username from cars c, users u where u.userid(+) = c.sale_user "
                                "and c.carid = %1 and rownum < %2")
                     .arg(i)
                     .arg(i + 2);
        expected << Rewriter::translateUncached(texts.last()).statement.sql;
    }
    Rewriter rewriter(5); // smaller than the working set, so entries are evicted all the time
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // The index spreads the texts over threads and rounds; for example, round 2 of
                // thread 1 uses (14 + 1) % 12 = 3.
                const int k = (round * 7 + t) % int(texts.size());
                if (rewriter.translate(texts[k]).statement.sql != expected[k])
                    ++mismatches;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Every cached or fresh result must match its expected text, and after all threads have joined
    // the cache holds at most five entries.
    QCOMPARE(mismatches.load(), 0);
    QVERIFY(rewriter.cachedCount() <= 5);
}

// First every prefix of the sample is tried, from the empty string to the whole text. Then 3000
// copies get one to four random replacements, insertions or deletions drawn from syntax
// characters.
void TestRewriter::damagedTextFailsCleanly()
{
    // Filter texts typed by users reach the layer as they are: any damage must end in a DialectError.
    const QString sample =
        QStringLiteral("select BI.*, decode(nvl(BI.approval_status,0),1,'Approval Request','') as status_name,\n"
                       "(select D.name from vw_pl_buyer_orgbox O,pl_domain D where O.id(+)=BI.pl_orgbox_id "
                       "and D.id(+)=O.domain_id) as domain_name, \"F1\" -- note\n"
                       "from VB_Billing_Item BI where BI.Billing_ID=:ID and rownum < 2 order by upper(status_name)");
    int translated = 0;
    int rejected = 0;
    // Any exception other than DialectError escapes attempt and fails the test.
    auto attempt = [&](const QString& text) {
        try {
            Rewriter::translateUncached(text);
            ++translated;
        } catch (const DialectError&) {
            ++rejected;
        }
    };
    for (qsizetype n = 0; n <= sample.size(); ++n)
        attempt(sample.left(n));
    // A fixed seed makes the random edits the same on every run, so a failing input can be found
    // again.
    QRandomGenerator random(20261213);
    const QString alphabet = QStringLiteral("()+,.;:'\"-*/|<>= \nabcXYZ019$");
    for (int round = 0; round < 3000; ++round) {
        QString text = sample;
        for (int edits = 1 + int(random.bounded(4)); edits > 0; --edits) {
            const qsizetype at = random.bounded(int(text.size()));
            const QChar c = alphabet.at(random.bounded(int(alphabet.size())));
            switch (random.bounded(3)) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, c);
                break;
            default:
                text.remove(at, 1);
            }
        }
        attempt(text);
    }
    // Both counters must end above zero, so the damaged inputs include some that translate and
    // some that are refused.
    QVERIFY(translated > 0);
    QVERIFY(rejected > 0);
}

QTEST_GUILESS_MAIN(TestRewriter)
#include "tst_rewriter.moc"
