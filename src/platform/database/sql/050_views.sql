-- Vehicle lists: one view per stage of the vehicle's life, the status row, and the user and statistics views.
-- Created under the client's search path on purpose: timestamp - timestamp is a number of days here.

-- QA status texts (cw_string type 10 holds the same texts for the edit dialog).
create function hb_qa_status_text(p_status numeric) returns text language sql immutable as $$
  select case coalesce(p_status, 0) when 0 then 'Unspecified' when 1 then 'Needs QA' when 2 then 'Passed QA'
         when 3 then 'Failed' when 4 then 'Photos Only' when 5 then 'Data Only' when 6 then 'Review Only'
         when 7 then 'Hold' end
$$;

-- Whole days from a date to today (NULL when the date is NULL).
create function hb_age(p_since timestamp) returns numeric language sql stable as $$
  select floor(pg_catalog.date_part('epoch', pg_catalog.date_trunc('day', localtimestamp(0)) operator(pg_catalog.-)
                                              pg_catalog.date_trunc('day', p_since)) / 86400.0)::numeric
$$;

-- Every vehicle with the names, e-mails and computed codes the stage lists show.
-- seller = the seller user (cars.userid), buyer = sale_user, high bidder = biduserid.
create view vw_hb_car_base as
select c.*,
       coalesce(s.organization, c.owner) as seller,
       trim(s.firstname || ' ' || s.lastname) as seller_name,
       trim(s.firstname || ' ' || s.lastname) as fullname_seller,
       c.userid as seller_id,
       s.email as email_seller,
       s.domainid as sellerdomainid,
       s.bankinfo as seller_bank,
       b.organization as buyer_organization,
       b.email as email_buyer,
       b.domainid as userdomainid,
       b.bankinfo as buyer_bank,
       b.mailingfax as buyer_mailing_fax,
       b.billingfax as buyer_billing_fax,
       coalesce(c.transport_city, b.billingcity) as dest_city,
       coalesce(c.transport_statecode, b.billingstatecode) as dest_state,
       h.organization as highbidder_organization,
       h.email as high_bidder,
       h.billingphone as highbidder_phone,
       substr(upper(h.username), 1, 5) as who,
       c.bidcurbid as highbid,
       c.bidmaxbid as bidwatch,
       -- 1: the high bid meets the reserve; -1: within 300 of it (the seller may accept); 0: no sale possible yet
       case when coalesce(c.bidcurbid, 0) = 0 then 0
            when coalesce(c.lotreserveprice, 0) <= c.bidcurbid then 1
            when c.lotreserveprice - c.bidcurbid <= 300 then -1
            else 0 end as canbesold,
       case when c.userid = 9644 and c.date_inspected is null then 1 else 0 end as yellow_status,
       -- a reserve above the vehicle's actual cash value cannot be met
       case when coalesce(c.lotreserveprice, 0) > 0 and coalesce(c.actualcashvalue, 0) > 0
                 and c.lotreserveprice > c.actualcashvalue then 1 else 0 end as bad_reserve,
       hb_qa_status_text(c.qa_status) as qa_status_text,
       case when c.titleinhand = 1 then 'Yes' else 'No' end as havetitle,
       case c.transportstatus when 1 then 'In-Op' when 2 then 'LotDrive' when 3 then 'Drives' when 4 then 'Unknown' end
         as transportstatus_text,
       c.date_invoice_received as buyerinvoice_received_date,
       coalesce(c.sale_price, 0) + coalesce(c.buyerinvoice_fee, 0) + coalesce(c.auctioninvoice_fee, 0) as total_amount
  from cars c
  left join users s on s.userid = c.userid
  left join users b on b.userid = c.sale_user
  left join users h on h.userid = c.biduserid;

-- Entered, not yet on auction, every QA state (the pipeline counts those not passed).
create view vw_hb_qa as
select carid, year, make, model, type, vin, seller_type, location_city, location_state, date_entered, custstockno,
       seller, hb_age(datecreated) as age, domainid, qa_status, qa_status_text, qa_notes, needs_attention,
       email_seller, sellerdomainid, fullname_seller, condition, document, titleinhand, havetitle, loaded_by,
       seller_name, photos_locked, owner
  from vw_hb_car_base
 where closed = 0 and active = 1 and lotopendatetime is null and sale_user is null;

-- Passed QA, not yet on auction (or scheduled to open later).
create view vw_hb_presale as
select carid, year, make, model, type, vin, seller_type, location_city, location_state, date_entered, custstockno,
       seller, hb_age(coalesce(date_entered, datecreated)) as age, document, condition, titleinhand, email_seller,
       sellerdomainid, userid, photos_locked, domainid, owner, qa_status, lotopendatetime
  from vw_hb_car_base
 where closed = 0 and active = 1 and qa_status = 2 and sale_user is null
   and (lotopendatetime is null or lotopendatetime > localtimestamp(0));

-- Auction running now.
create view vw_hb_live as
select carid, year, make, model, type, vin, seller, seller_type, location_city, location_state, custstockno, lotstatus,
       lastbiddatetime, lotopendatetime, lotclosedatetime, lotreserveprice, quicksale_price, quicksale_date,
       location_contactname, location_name, highbid, bidwatch, highbidder_organization as organization,
       highbidder_phone as phone, who, high_bidder, mileage, document, email_seller, sellerdomainid, seller_name,
       qa_status, date_inspected, yellow_status, run_number, primary_damage, canbesold, bad_reserve, photos_locked,
       next_physical_auction_date, domainid, owner, biduserid, hb_age(lotopendatetime) as age
  from vw_hb_car_base
 where closed = 0 and active = 1 and lotopendatetime <= localtimestamp(0) and lotclosedatetime > localtimestamp(0);

-- Auction closed, not awarded and not approved.
create view vw_hb_unawarded as
select carid, year, make, model, type, vin, seller_type, location_city, location_state, custstockno, seller,
       quicksale_price, quicksale_date, location_contactname, hb_age(lotclosedatetime) as age, email_seller,
       sellerdomainid, location_name, canbesold, lotreserveprice, highbid, bidwatch, sale_user,
       highbidder_organization as organization, highbidder_phone as phone, who, high_bidder as email_highbidder,
       high_bidder, biduserid, seller_id as sellerid, status_unawarded, needs_attention, seller_name, document,
       lotopendatetime, lotclosedatetime, neg_status, neg_date, neg_message, next_physical_auction_date, photos_locked,
       domainid, owner
  from vw_hb_car_base
 where closed = 0 and active = 1 and lotclosedatetime <= localtimestamp(0) and date_saleapproved is null
   and sale_user is null;

-- Awarded, the buyer has not paid.
create view vw_hb_unpaid as
select carid, domainid, cw_get_business_days(sale_date, localtimestamp(0)) as age, custstockno, year, make, model,
       vin, seller_id, sellerdomainid, seller, email_seller, seller_bank, sale_date, sale_price, buyerinvoice_fee,
       auctioninvoice_fee, total_amount, sellerinvoice_fee, sale_user, userdomainid,
       buyer_organization as organization, email_buyer, buyer_bank, buyerinvoice_received_date, seller_name,
       location_statecode, status_unpaid, owner, seller_type
  from vw_hb_car_base
 where closed = 0 and sale_user is not null and sale_date is not null and buyerpayment_date is null;

-- Paid, not yet released to the buyer.
create view vw_hb_needsrelease as
select carid, year, make, model, vin, seller, buyer_organization as organization, sale_date, custstockno,
       hb_age(buyerpayment_date) as age, sale_price, buyerinvoice_fee, sale_user, email_buyer, email_seller,
       sellerdomainid, userdomainid, location_city, seller_name, domainid, buyerpayment_date
  from vw_hb_car_base
 where closed = 0 and sale_user is not null and buyerpayment_date is not null and vehiclerelease_date is null;

-- Sold and paid, not yet delivered: released vehicles waiting for or in transport, and paid ones not released yet.
create view vw_hb_needtransport as
select carid, year, make, model, style, type, vin, location_city, location_statecode, location_zip, custstockno,
       buyer_organization as organization, dest_city, dest_state, email_buyer, buyer_mailing_fax, buyer_billing_fax,
       userdomainid, transportlist_date, hb_age(coalesce(vehiclerelease_date, buyerpayment_date)) as age,
       hb_age(transportlist_date) as list_age, userid, transport_statecode, transport_city, transport_amt, sale_user,
       domainid, transportassigned_date, status_needtransport, seller, vehicledelivered_date, vehicledelivered_name,
       vehiclereceived_date, vehiclereceived_name, transportassigned_desc, arb_start_date, arb_end_date, email_seller,
       sellerdomainid, seller_type, owner, vehiclerelease_date, buyerpayment_date, transporterid,
       transportstatus_text as transportstatus
  from vw_hb_car_base
 where closed = 0 and sale_user is not null and sale_date is not null and buyerpayment_date is not null
   and vehicledelivered_date is null;

-- Released, final title not yet sent to the buyer (titles on hold included).
create view vw_hb_awaitingtitle as
select carid, year, make, model, type, vin, custstockno, titlereceived_date, buyer_organization as organization,
       sale_user, seller, vehiclerelease_date, buyerfeepayment_date, location_city, location_statecode, email_buyer,
       status_awaitingtitle, userdomainid, owner, document, hb_age(vehiclerelease_date) as age, domainid, email_seller,
       sellerdomainid, seller_type, location_state
  from vw_hb_car_base
 where closed = 0 and sale_user is not null and vehiclerelease_date is not null and titlesent_date is null;

-- Through the whole pipeline (title sent) but not marked completed.
create view vw_hb_incomplete as
select carid, domainid, owner, seller_type, hb_age(titlesent_date) as age, year, make, model, vin, sale_user,
       titlesent_date
  from vw_hb_car_base
 where closed = 0 and sale_user is not null and titlesent_date is not null;

-- Arbitration started and not ended (at any stage after the sale).
create view vw_hb_arbitration as
select carid, year, make, model, type, vin, location_city, location_state, custstockno, vehiclerelease_date,
       buyerpayment_date, seller, buyerfeepayment_date, sale_user, email_buyer, userdomainid,
       buyer_organization as organization, arb_start_date, arb_end_date, arb_desc, arb_cw_amt, arb_vendor_amt,
       arb_priority, hb_age(arb_start_date) as age, email_seller, sellerdomainid, domainid, owner, seller_type
  from vw_hb_car_base
 where sale_user is not null and arb_start_date is not null and arb_end_date is null;

-- Personal watch list: one row per watch, any stage.
create view vw_hb_watch as
select w.priority, w.carid, c.year, c.make, c.model, w.cmts, c.sale_user, c.arb_start_date, c.arb_end_date,
       w.userid as usernameid, w.added_date, c.domainid, w.id as watchid
  from car_watch w join cars c on c.carid = w.carid;

-- Default vehicle list of the car-list base.
create view vw_cartrack as
select carid, domainid, userid, year, make, model, vin, custstockno, owner, seller_type, lotstatus, closed, active,
       sale_user, sale_date, sale_price, seller, buyer_organization as organization, location_city, location_statecode
  from vw_hb_car_base;

-- One status row per vehicle. Deliberately without the columns the detail query adds from cars itself
-- (ly_assignment_id, date_invoice_received, date_fund_received, location_*, fund_type, adj_userid, addresses).
create view vw_car_status as
select c.carid, c.buyerpayment_date, c.buyerfeepayment_date, c.vehiclerelease_date, c.titlereceived_date,
       c.titlesent_date, c.vehiclereceived_date, c.vehicledelivered_date, c.closed_date, c.titletracknum,
       coalesce(s.organization, c.owner) as owner, c.userid as sellerid, b.organization, c.sale_user as userid,
       d.name as domainname, trim(b.firstname || ' ' || b.lastname) as buyername, b.billingphone, b.billingfax,
       b.billingstatecode, b.email, c.orig_title_received_date, c.orig_title_sent_date, c.orig_title_sent_tracknum,
       c.arb_start_date, c.arb_end_date, c.needs_attention, c.status_awaitingtitle, c.transport_city,
       c.transport_statecode, b.username, c.closed, c.sale_date, c.sale_price, c.domainid, c.vin, c.year, c.make,
       c.model
  from cars c
  left join users s on s.userid = c.userid
  left join users b on b.userid = c.sale_user
  left join domain d on d.domainid = b.domainid;

-- QA counts per domain (the same vehicles as the QA list).
create view vw_cw_qa_summary as
select d.shortname, d.domainid,
       count(*) filter (where coalesce(q.qa_status, 0) = 0) as "Unspecified",
       count(*) filter (where q.qa_status = 1) as "NeedsQA",
       count(*) filter (where q.qa_status = 2) as "PassedQA",
       count(*) filter (where q.qa_status = 3) as "FailedQA",
       count(*) filter (where q.qa_status = 4) as "Photo_Only",
       count(*) filter (where q.qa_status = 5) as "Data_Only",
       count(*) filter (where q.qa_status = 6) as "Review_Only",
       count(*) filter (where q.qa_status = 7) as "Hold"
  from domain d join vw_hb_qa q on q.domainid = d.domainid
 group by d.shortname, d.domainid;

-- Registered users with their domain and seller-type names.
create view vw_hb_users as
select u.*, d.shortname as domainname, st.name as sellertype
  from users u
  left join domain d on d.domainid = u.domainid
  left join sellertype st on st.sellertypeid = u.sellertypeid;

-- Users who may become the buyer of a resold vehicle or be bid for: active buyers.
create view vw_resell_users as
select u.userid, u.organization, d.shortname as domainname, trim(u.firstname || ' ' || u.lastname) as wholename,
       u.domainid
  from users u left join domain d on d.domainid = u.domainid
 where coalesce(u.active, 0) = 1 and u.organization is not null and coalesce(u.accesstype, 'Buyer') <> 'Seller';

-- One accounting row per sold vehicle.
create view vw_hb_invoice_info as
select c.carid, c.domainid, c.sale_date, c.year, c.make, c.model, c.vin, c.location_city, c.location_statecode,
       c.custstockno, coalesce(s.organization, c.owner) as name, 'Vehicle' as qb_item_name,
       d.shortname as qb_invoice_class, '4000' as qb_invoice_account, '5000' as qb_bill_account,
       coalesce(s.organization, c.owner) as qb_bill_name, c.sale_price,
       c.sale_price - coalesce(c.sellerinvoice_fee, 0) - coalesce(c.miscinvoice_fee, 0) as sale_price_seller, c.userid,
       c.sale_user, c.buyerinvoice_fee, c.auctioninvoice_fee, c.sellerinvoice_fee, c.miscinvoice_fee,
       c.networkinvoice_fee, c.ly_assignment_id, b.firstname, b.lastname, b.organization, b.billingaddress,
       b.billingaddress2, b.billingcity, b.billingstatecode, b.billingzipcode, b.billingcountry, b.billingphone,
       b.billingfax
  from cars c
  join users b on b.userid = c.sale_user
  left join users s on s.userid = c.userid
  left join domain d on d.domainid = c.domainid
 where c.sale_date is not null and coalesce(c.closed, 0) <> 99;

-- Application users with their applications (comment reports).
create view vw_hb_application_users as
select distinct u.id, a.appid, u.logindomain, u.enabled, u.fullname, u.username, u.email, u.cw_userid
  from app_users u join app_access a on a.userid = u.id;

-- Entered and sold counts per domain and seller (or region) for last/this week, month, quarter and year.
create function hb_period_flags(p_date timestamp)
returns table (lw int, tw int, lm int, tm int, lq int, tq int, ly int, ty int) language sql stable as $$
  select (d >= w - 7 and d < w)::int, (d >= w)::int,
         (d >= (m - interval '1 month')::date and d < m)::int, (d >= m)::int,
         (d >= (q - interval '3 months')::date and d < q)::int, (d >= q)::int,
         (d >= (y - interval '1 year')::date and d < y)::int, (d >= y)::int
    from (select p_date::date as d, date_trunc('week', localtimestamp(0))::date as w,
                 date_trunc('month', localtimestamp(0))::date as m, date_trunc('quarter', localtimestamp(0))::date as q,
                 date_trunc('year', localtimestamp(0))::date as y) x
$$;

create view vw_hb_cars_entered_wmqy as
select d.shortname, trim(coalesce(u.organization, u.firstname || ' ' || u.lastname)) as fullname,
       sum(f.lw) as lw, sum(f.tw) as tw, sum(f.lm) as lm, sum(f.tm) as tm, sum(f.lq) as lq, sum(f.tq) as tq,
       sum(f.ly) as ly, sum(f.ty) as ty
  from cars c join domain d on d.domainid = c.domainid left join users u on u.userid = c.userid
  cross join lateral hb_period_flags(coalesce(c.date_entered, c.datecreated)) f
 where coalesce(c.date_entered, c.datecreated) >= date_trunc('year', localtimestamp(0)) - interval '1 year'
 group by d.shortname, 2;

create view vw_hb_cars_entered_wmqy_region as
select d.shortname, coalesce(upper(trim(u.department)), 'NONE') as fullname,
       sum(f.lw) as lw, sum(f.tw) as tw, sum(f.lm) as lm, sum(f.tm) as tm, sum(f.lq) as lq, sum(f.tq) as tq,
       sum(f.ly) as ly, sum(f.ty) as ty
  from cars c join domain d on d.domainid = c.domainid left join users u on u.userid = c.userid
  cross join lateral hb_period_flags(coalesce(c.date_entered, c.datecreated)) f
 where coalesce(c.date_entered, c.datecreated) >= date_trunc('year', localtimestamp(0)) - interval '1 year'
 group by d.shortname, 2;

-- Sold = awarded with a price; total = auctions closed in the period.
create view vw_hb_cars_sold_wmqy as
select d.shortname, trim(coalesce(u.organization, u.firstname || ' ' || u.lastname)) as fullname,
       sum(f.lw * s.sold) as lw_sold, sum(f.tw * s.sold) as tw_sold, sum(f.lw) as lw_total, sum(f.tw) as tw_total,
       sum(f.lm * s.sold) as lm_sold, sum(f.tm * s.sold) as tm_sold, sum(f.lm) as lm_total, sum(f.tm) as tm_total,
       sum(f.lq * s.sold) as lq_sold, sum(f.tq * s.sold) as tq_sold, sum(f.lq) as lq_total, sum(f.tq) as tq_total,
       sum(f.ly * s.sold) as ly_sold, sum(f.ty * s.sold) as ty_sold, sum(f.ly) as ly_total, sum(f.ty) as ty_total
  from cars c join domain d on d.domainid = c.domainid left join users u on u.userid = c.userid
  cross join lateral (select case when c.sale_date is not null and coalesce(c.sale_price, 0) > 0
                                   and c.closed <> 99 then 1 else 0 end as sold) s
  cross join lateral hb_period_flags(c.lotclosedatetime) f
 where c.lotclosedatetime >= date_trunc('year', localtimestamp(0)) - interval '1 year'
   and c.lotclosedatetime <= localtimestamp(0)
 group by d.shortname, 2;

create view vw_hb_cars_sold_wmqy_region as
select d.shortname, coalesce(upper(trim(u.department)), 'NONE') as fullname,
       sum(f.lw * s.sold) as lw_sold, sum(f.tw * s.sold) as tw_sold, sum(f.lw) as lw_total, sum(f.tw) as tw_total,
       sum(f.lm * s.sold) as lm_sold, sum(f.tm * s.sold) as tm_sold, sum(f.lm) as lm_total, sum(f.tm) as tm_total,
       sum(f.lq * s.sold) as lq_sold, sum(f.tq * s.sold) as tq_sold, sum(f.lq) as lq_total, sum(f.tq) as tq_total,
       sum(f.ly * s.sold) as ly_sold, sum(f.ty * s.sold) as ty_sold, sum(f.ly) as ly_total, sum(f.ty) as ty_total
  from cars c join domain d on d.domainid = c.domainid left join users u on u.userid = c.userid
  cross join lateral (select case when c.sale_date is not null and coalesce(c.sale_price, 0) > 0
                                   and c.closed <> 99 then 1 else 0 end as sold) s
  cross join lateral hb_period_flags(c.lotclosedatetime) f
 where c.lotclosedatetime >= date_trunc('year', localtimestamp(0)) - interval '1 year'
   and c.lotclosedatetime <= localtimestamp(0)
 group by d.shortname, 2;

-- Transportation order data of a released vehicle.
create view cgi_release as
select c.carid, c.domainid as domain_domainid, c.year, c.make, c.model, c.vin, c.custstockno, c.location_name,
       c.location_address1, c.location_address2, c.location_city, c.location_statecode, c.location_zip,
       c.location_phone, c.location_contactname, c.vehiclerelease_date, b.organization as buyer_organization,
       trim(b.firstname || ' ' || b.lastname) as buyer_name, b.billingphone as buyer_phone, c.transport_city,
       c.transport_statecode, c.transportassigned_desc, d.name as domain_name
  from cars c left join users b on b.userid = c.sale_user left join domain d on d.domainid = c.domainid;
