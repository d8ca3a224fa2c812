-- Statements of the client as the dialect layer receives them (macros filled in).
-- Each starts with a line '-- @@ <name>'; the benchmark reads them in order.

-- @@ tracking log insert keeps the time of day
Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values (1201, 77, current_date, 'BOB', 'Marked for Customer Pickup!')
-- @@ pool comment insert with sysdate
insert into pl_inventory_comment   (assignment_id, user_id, added_date, username, cmts, private) values (31, 77, sysdate, 'BOB', 'It''s here', 0)
-- @@ user setting with rownum=1
select value from app_user_settings where app_name='HAULBOOK' and user_name='BOB' and domain_name='MAIN' and value_name='GRIDLAYOUT' and tab_name is null and rownum=1
-- @@ server time
select current_date as now from dual
-- @@ current_date alias kept and rownum limit
Select CC.*, current_date as current_date 
from VW_CARTRACK CC
Where RowNum <51
-- @@ AS Key and AS Display unchanged
Select Abbreviation As Key, State As Display from State
-- @@ select-list alias inside ORDER BY expression
Select Organization As Display,  UserID As Key from Users where Organization is not null and DomainID=4 Order By Upper(Display)
-- @@ outer joins of two tables
select C.*,CC.ly_assignment_id,CC.date_invoice_received
from VW_CAR_STATUS C,cars CC,ly_assignment LY, users U
where C.CarID=:CarID
and CC.carid=C.carid
and LY.id(+)=CC.ly_assignment_id
and U.userid(+)=CC.adj_userid
-- @@ outer joins with <> and chains
     select '01-Dec-26' as from_date, '13-Dec-26' as to_date,    AI.buyer_id,AI.biduserid,AI.bidaliasid,    decode(nvl(AI.biduserid,0),0,'No',nvl(AI.bidaliasid,0),'No',decode(AI.biduserid,nvl(AI.buyer_id,0),decode(nvl(U.userid,0),0,'No','Yes'),'No'))as winner,    U.userid,U.username,U.firstname || ' ' || U.lastname as full_name,    U.mailingphone,U.mailingfax,U.billingphone,U.billingfax,    A.pool_id,P.code as pool_code,P.short_name,P.phone,P.fax,    AI.auction_id,A.code as auction_code,trunc(A.the_date) as auction_date,    AI.inventory_id,I.ctrl_num,I.make,I.model,I.year,I.vin,Upper(I.color)as Color,    I.acv,AI.bidcurbid,AI.bidmaxbid,AI.bid_amount,AI.buyer_fee,    AI.willcall,AI.willcall_choice,AI.counter_offer_amount,    BH.bid_datetime,BH.bidder_id as bid_id,BH.bidder_alias_id as bid_alias_id,    BHU.domainid,nvl(BHU.username,'Pool Buyer') as bid_username,    nvl(trim(BHU.firstname || ' ' || BHU.lastname),'Pool Online Buyer') as bid_full_name,    BHU.mailingphone as bid_phone1,BHU.mailingfax as bid_fax1,    BHU.billingphone as bid_phone2,BHU.billingfax as bid_fax2,    BH.bid_amt,BH.bid_max,BH.wasautobid,BH.waslosingbid,BH.log_msg    from pl_auction_inventory AI, pl_auction A, pl_inventory I, pl_pool P, users U, pl_bid_history BH, users BHU    where A.id = AI.auction_id    and trunc(A.the_date) between '01-Dec-26' and '13-Dec-26'    and I.id = AI.inventory_id    and P.id = A.pool_id    and U.userid(+) = AI.bidaliasid    and U.userid(+) <> AI.biduserid    and BH.inventory_id(+) = AI.inventory_id    and BH.auction_id(+) = AI.auction_id    and BHU.userid(+) = BH.bidder_alias_id    and BHU.userid(+) <> BH.bidder_id    and (select count(1) from pl_bid_history T,users TT         where TT.userid=T.bidder_alias_id         and T.auction_id=AI.auction_id         and T.inventory_id=AI.inventory_id         and T.bidder_id<>T.bidder_alias_id         and UFN_CW_GET_LOGIN_DOMAIN_ID(TT.domainid)=4)>0    order by A.pool_id, A.the_date, A.code, AI.sale_line_id,    AI.seq_order, BH.bid_datetime desc, BH.id desc
-- @@ outer joins inside correlated subqueries
select BI.*, 
decode(nvl(BI.approval_status,0),1,'Approval Request',2,'Approved',3,'Not Approved','') as status_name,
(select O.name from vw_pl_buyer_orgbox O where O.id(+)=BI.pl_orgbox_id) as orgbox_name,
(select D.name from vw_pl_buyer_orgbox O,pl_domain D where O.id(+)=BI.pl_orgbox_id and D.id(+)=O.domain_id) as domain_name,
(select U.firstname||' '||U.lastname from users U where U.userid(+)=BI.pl_alias_id) as user_name
from VB_Billing_Item BI
where BI.Billing_ID=:ID
order by orgbox_name
-- @@ outer join chain listed after its partners
select AI.auction_id, AI.filing_id, O.id buyer_id, C.code as buyer_num, O.name as bidder_name, C.name as buyer_company, 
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
order by AI.run_number
-- @@ null-supplying table listed first and inner condition kept in WHERE
select I.id, I.ctrl_num, AI.auction_id, A.code auction_name, A.the_date auction_date, S.name sale_line, 'Parts Missing' title,I.parts_missing description from pl_inventory I, pl_auction_inventory AI, pl_pool P, pl_auction A, pl_sale_line S where P.id=I.pool_id and AI.inventory_id=I.id(+) and A.id(+)=AI.auction_id and S.id(+)=AI.sale_line_id
-- @@ outer joins with an id list
select c.carid,c.year,c.make,c.model,c.vin,c.custstockno,c.sale_user,t.*,u.organization from cars c,tracking_log t,users u where c.carid in (12,13) and t.carid(+) = c.carid and u.userid(+) = c.sale_user order by c.carid,t.added_date 
-- @@ outer join to an address next to scalar subqueries
SELECT carid, u.userid, transport_city, transport_statecode, transport_amt,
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
 AND l.id(+) = c.shipping_address_id
-- @@ constant condition on the outer-joined table goes into ON
select U.userid, L.cmts from Users U, Users_Log L where L.userid(+) = U.userid and L.username(+) = 'BOB'
-- @@ rownum <= 1
select id from ly_assignment where ctrl_num=N123 and rownum <= 1
-- @@ rownum in the select list with ORDER BY
SELECT name as display,rownum as key FROM cartype ORDER BY upper(name)
-- @@ rownum over a derived table without alias
select rownum as department_id,department from (
Select distinct upper(trim(U.department)) as department
from Users U
Where (:DID = 0 or :DID = DomainID))
Order By department
-- @@ top-N over an ordered subquery
SELECT * FROM
( 
  SELECT * FROM CGI_RELEASE
  WHERE carid=:CarId
  ORDER BY domain_domainid
)
WHERE RowNum < 2
-- @@ rownum in a UNION branch
select * from 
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
order by paddle_num
-- @@ rownum with ORDER BY limits before sorting
select name from cartype where rownum < 3 order by name
-- @@ rownum in a scalar subquery of the search template with a filter appended
select * from (Select cars.*, (select ly_assignment.charges_done  from ly_assignment  where ly_assignment.id=cars.ly_assignment_id  and rownum=1) as ly_charges_done, decode(nvl(ly_assignment_id,0),0,0,1) as network_link, (Select Organization From Users Where UserID=Cars.Sale_User) As Organization, (Select email From Users Where UserID=Cars.Sale_User) As email_buyer, (Select email From Users Where UserID=Cars.UserId) As email_seller, (Select domainid From Users Where UserID=Cars.Sale_User) As userdomainid, (Select domainid From Users Where UserID=Cars.UserId) As sellerdomainid from cars where DomainID=4) cars, Users U Where U.UserID=Cars.Sale_User     AND sale_price > 0     AND CARS.CLOSED<>99     AND TRUNC(CARS.SALE_DATE) Between To_Date('01-DEC-2026','DD-MON-YYYY') and To_Date('13-DEC-2026','DD-MON-YYYY') 
-- @@ rownum in a login scalar subquery
select U.*, (select DomainID from Domain where Upper(ShortName)=Upper(:LoginDomain) and rownum < 2) as DomainID from Users U where Upper(U.UserName)=Upper(:UserName)
-- @@ decode with NULL search values and no default
select A.*,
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
WHERE C.sale_user=:user_id) A
-- @@ decode with a NULL result and binds in a union of stages
(select 0 as Pos,'QA' as sDesc,Count(1) as Ttl,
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
order by Pos
-- @@ sequence next value
select seq_cars.nextval nextid from dual
-- @@ sequence next value in upper case
SELECT seq_car_buyer_fee_schedule.nextval nextid FROM dual
-- @@ sequence next value inside a join
Select I.CARID,I.DOMAINID,nvl(I.SALE_PRICE,0)as SALE_PRICE, nvl(I.NETWORKINVOICE_FEE,decode(nvl(I.LY_ASSIGNMENT_ID,0),0,0,150))as NETWORKINVOICE_FEE, SEQ_QB_INVOICE.NextVal as InvNum, ufn_cw_get_vehicle_type(C.Document,C.Condition,C.PL_Inventory_ID,C.LY_Assignment_ID) as vehicle_type From VW_HB_INVOICE_INFO I,CARS C Where C.carid=I.carid and I.carid=1201
-- @@ empty string is NULL
select AppID, Id, Role, '' as Parent from App_Roles
where AppId=:AppId
union
select R.AppID, S.ID, S.Role, '->' || R.Role as Parent  from App_Roles R, App_SubRoles S
Where R.AppID=:AppID
and s.parent_role = r.id
-- @@ MINUS becomes EXCEPT
select carid from cars minus select carid from tracking_log
-- @@ union inside a derived table without alias
select * from (
select '@All' as name from dual
union
select O.Name as name
from Owner O, DomainBilling DB
Where O.Name=DB.Name
and DB.DomainID = :DomainID 
)
order by upper(name)
-- @@ package function and bind
select C.*,
pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve
from cars C
where C.carid = :key 
-- @@ owner-qualified package function
select CARROWEN.PKG_NOTIFY.EXPAND_EMAIL_TEMPLATE(T.id) as body from CARROWEN.CW_NOT_TEMPLATE T
-- @@ owner-qualified table update
update CARROWEN.CARS set TITLESENT_DATE='13-Dec-2026' where CARID=:OLD_CARID
-- @@ comment ends at the line break
SELECT shortname, fullname, 
lw, tw, lm, tm, lq, tq, ly, ty
FROM vw_hb_cars_entered_wmqy -- vw_hb_cars_entered_wmqy_region
order by ShortName, Fullname
-- @@ quoted identifiers and NULL-safe concatenation
Select  'Bob Smith' as "F1" ,organization as "F2" ,buyer_billing_fax as "F3" ,ufn_string_strip(buyer_billing_fax) as fax ,trunc(current_date) as "F4" ,year||' '||make||' '||model as "F5" ,carid as "F6" ,vin as "F7" ,location_city||' '||location_statecode as "F8" ,transport_amt as "F9" ,transportassigned_desc as "F10" ,'Call first' as "F11" from VW_HB_NEEDTRANSPORT Where carid=1201
-- @@ literals and quoted names are never rewritten
select 'sysdate (+) rownum '' nvl(x,1) :bind -- no comment' as "current_date", "rownum", "Nvl" from dual
-- @@ date arithmetic and date texts
update cars set   lotstatus='Sealed',   lotopendatetime=trunc(current_date)-1,   lotclosedatetime=To_Date('13-DEC-2026 10:00:00','DD-MON-YYYY HH24:MI:SS') where userid=9644 and carid in (1201)
-- @@ days between two dates
select * from cars Where (CLOSED=99) And (Trunc(current_date)-Trunc(Date_SaleApproved))<=1
-- @@ nvl with current_date
SELECT pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve,
NVL(LotOpenDateTime, Current_Date) As LotOpenDateTime, LotCloseDateTime, 
LotBidIncrement, LotStatus, LotReservePrice, TitleInHand, QA_Status,quicksale_price
FROM Cars C
WHERE C.carid = :ACarID
-- @@ statistics with text macros filled in
select count(carid) as cnt, trunc(sale_date, 'month') as day from cars where trunc(sale_date) between :startdate and :enddate and ((nvl(DomainID,0) = nvl(:DomainID,0)) or (0 = nvl(:DomainID,0))) and ((nvl(UserID,0) = nvl(:UserID,0)) or (0 = nvl(:UserID,0))) and ((upper(nvl(owner,' null ')) = upper(nvl(:Owner,' null '))) or ('@ALL' = upper(nvl(:Owner,' null ')))) and ((upper(nvl(seller_type,' null ')) = upper(nvl(:Seller_Type,' null '))) or ('@ALL' = upper(nvl(:Seller_Type,' null ')))) and (1=1) and (1=1) group by trunc(sale_date, 'month') order by day
-- @@ to_date with one argument
     select to_date('01-Dec-2026') as from_date,to_date('13-Dec-2026') as to_date,I.buyerpayment_wire_number,     I.owner,I.carid     from cars I     where I.buyerpayment_date is not null     and I.sale_date is not null     and I.buyerpayment_date between to_date('01-Dec-2026') and to_date('13-Dec-2026')     order by I.owner,I.carid 
-- @@ custom filter text appended best effort
select * from (Select cars.*, decode(nvl(ly_assignment_id,0),0,0,1) as network_link from cars where DomainID=4) cars  Where Trunc(current_date)=Trunc(BuyerInvoice_date)
-- @@ decode on a line break and instr
select id,assignment_id,user_id,added_date,username,cmts,private,
decode(instr(cmts,chr(13)),0,0,1) as multi
from pl_inventory_comment
where assignment_id=:id
order by added_date desc
-- @@ seller condition with instr and a server function
select count(1) from cars where (instr(','||to_char(userid)||',',','||cw_get_user_manages( :user_id )||',')>0)
or (userid=:user_id)
