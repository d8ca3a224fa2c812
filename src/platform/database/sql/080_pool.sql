-- Pool auctions (pools, yards, inventory, auctions, bids, buyers) and virtual-bidding customers.

create sequence seq_pool start with 1000;

create table pl_pool (
  id numeric primary key default nextval('seq_pool'),
  code varchar(10) not null,
  name varchar(100),
  short_name varchar(30),
  address varchar(100),
  city varchar(50),
  state varchar(2),
  zip varchar(10),
  phone varchar(20),
  fax varchar(20)
);

create table pl_location (
  id numeric primary key default nextval('seq_pool'),
  pool_id numeric,
  code varchar(10),
  short_name varchar(56),
  network_pool numeric(1) default 0,
  address varchar(100),
  city varchar(50),
  state varchar(4),
  zip varchar(10)
);

-- Pools as the buyer records see them; foreign_bidder_id is the pool's bidder record for our own buyers.
create table pl_domain (
  id numeric primary key,
  name varchar(100),
  foreign_bidder_id numeric,
  pool_id numeric
);

create table pl_company (
  id numeric primary key default nextval('seq_pool'),
  code varchar(20),
  name varchar(100),
  address varchar(100),
  city varchar(50),
  state varchar(2),
  zip varchar(10),
  phone varchar(20),
  fax varchar(20)
);

create table pl_orgbox (
  id numeric primary key default nextval('seq_pool'),
  name varchar(56),
  email varchar(128),
  phone varchar(20),
  company_id numeric,
  domain_id numeric,
  type varchar(20) default 'Buyer'
);

create view vw_pl_buyer_orgbox as
select o.id, o.name, c.name as company_name, c.address as address1, c.city, c.state, c.zip, o.domain_id, o.type,
       o.phone, o.email
  from pl_orgbox o left join pl_company c on c.id = o.company_id;

create table pl_sale_line (id numeric primary key, name varchar(50));

create sequence seq_pl_inventory start with 700000;
create table pl_inventory (
  id numeric primary key default nextval('seq_pl_inventory'),
  ctrl_num numeric,
  pool_id numeric,
  location_id numeric,
  auction_id numeric,
  cw_carid numeric,
  alt_stock_num varchar(20),
  claim_num varchar(30),
  year numeric(4),
  make varchar(30),
  model varchar(50),
  body_type varchar(50),
  trim_level varchar(50),
  type varchar(50),
  class varchar(50),
  vin varchar(20),
  color varchar(30),
  transmission varchar(30),
  is_4x4 numeric(1),
  engine varchar(50),
  primary_damage varchar(50),
  secondary_damage varchar(50),
  opt_airbags numeric(1), opt_locks numeric(1), opt_windows numeric(1), opt_steering numeric(1), opt_cruise numeric(1),
  opt_radio numeric(1), opt_cd numeric(1), opt_tilt numeric(1), opt_moonroof numeric(1),
  acv numeric,
  repair_estimate numeric,
  minimum_bid numeric,
  qsale_amount numeric,
  mileage_current numeric,
  title_code_id numeric,
  title_code varchar(128),
  title_type varchar(128),
  vendor_id numeric,
  vendor_code varchar(20),
  vendor_name varchar(100),
  filing_id numeric,
  filing_entity_name varchar(56),
  filing_entity_phone varchar(20),
  adjuster_id numeric,
  adjuster_name varchar(56),
  adjuster_phone varchar(20),
  adjuster_email varchar(128),
  parts_repairable varchar(1024),
  parts_beyond_repair varchar(1024),
  parts_missing varchar(1024),
  picture1 varchar(120), picture2 varchar(120), picture3 varchar(120), picture4 varchar(120), picture5 varchar(120),
  picture6 varchar(120),
  created_date timestamp(0) default localtimestamp(0),
  loss_date timestamp(0),
  call_date timestamp(0),
  release_date timestamp(0),
  dispatch_date timestamp(0),
  pickup_date timestamp(0),
  title_vendor_received_date timestamp(0),
  title_state_sent_date timestamp(0),
  title_state_received_date timestamp(0),
  title_buyer_sent_date timestamp(0),
  sale_date timestamp(0),
  paid_date timestamp(0),
  offlot_date timestamp(0)
);
create index pl_inventory_pool on pl_inventory (pool_id);
create index pl_inventory_ctrl on pl_inventory (ctrl_num);

create table pl_auction (
  id numeric primary key default nextval('seq_pool'),
  pool_id numeric,
  code varchar(30),
  the_date timestamp(0),
  type varchar(30) default 'Online Only'
);

create sequence seq_pl_auction_inventory;
create table pl_auction_inventory (
  id numeric primary key default nextval('seq_pl_auction_inventory'),
  auction_id numeric not null,
  inventory_id numeric not null,
  sale_line_id numeric,
  seq_order numeric,
  run_number varchar(6),
  willcall varchar(10),
  willcall_choice varchar(10),
  willcall_talked_to varchar(50),
  counter_offer_amount numeric,
  bid_amount numeric,
  sale_amount numeric,
  bid_paid numeric,
  is_sold numeric(1),
  is_paid numeric(1),
  buyer_id numeric,
  buyer_auction_id numeric,
  buyer_fee numeric, draft_fee numeric, misc_fee numeric, delivery_fee numeric, internet_fee numeric, tax_fee numeric,
  late_fee numeric, gate_fee numeric, load_fee numeric, storage_fee numeric, renege_fee numeric, title_fee numeric,
  receipt_id numeric,
  biduserid numeric,
  bidaliasid numeric,
  bidcurbid numeric,
  bidmaxbid numeric,
  no_sale_date timestamp(0),
  cwnw_sale_event numeric(1),
  online_sale numeric(1),
  unique (auction_id, inventory_id)
);
create index pl_auction_inventory_inv on pl_auction_inventory (inventory_id);

create sequence seq_pl_bid_history;
create table pl_bid_history (
  id numeric primary key default nextval('seq_pl_bid_history'),
  inventory_id numeric,
  auction_id numeric,
  bid_datetime timestamp(0) default localtimestamp(0),
  bidder_id numeric,
  bidder_alias_id numeric,
  bid_amt numeric,
  bid_max numeric,
  wasautobid numeric(1) default 0,
  waslosingbid numeric(1) default 0,
  log_msg varchar(256)
);
create index pl_bid_history_inv on pl_bid_history (inventory_id, auction_id);

-- Buyers checked in to an auction.
create sequence seq_pl_registration start with 5000;
create table pl_auction_registration (
  id numeric primary key default nextval('seq_pl_registration'),
  auction_id numeric not null,
  buyer_id numeric not null,
  paddle_num numeric,
  checkin_date timestamp(0) default localtimestamp(0),
  checkout_date timestamp(0),
  unique (auction_id, buyer_id)
);

create sequence seq_pl_receipt start with 9000;
create table pl_receipt (
  id numeric primary key default nextval('seq_pl_receipt'),
  auction_id numeric,
  inventory_id numeric,
  paid_date timestamp(0),
  amount numeric,
  payment_type numeric default 2
);

create sequence seq_pl_inventory_comment;
create table pl_inventory_comment (
  id numeric primary key default nextval('seq_pl_inventory_comment'),
  assignment_id numeric,
  user_id numeric,
  added_date timestamp(0) default localtimestamp(0),
  username varchar(64),
  cmts varchar(2000),
  private numeric(1) default 0
);
create index pl_inventory_comment_item on pl_inventory_comment (assignment_id);
create trigger pl_inventory_comment_id before insert on pl_inventory_comment for each row
  execute function hb_assign_id('seq_pl_inventory_comment');

create view vw_pl_auction_buyers as
select r.auction_id, r.buyer_id, r.paddle_num, o.name, o.phone, c.name as company_name, r.checkin_date, r.checkout_date
  from pl_auction_registration r join pl_orgbox o on o.id = r.buyer_id left join pl_company c on c.id = o.company_id;

-- One row per vehicle per auction; id is the pool inventory ID.
create view vw_pl_auction_inventory as
select i.id, ai.auction_id, ai.sale_line_id, s.name as sale_line_name, ai.seq_order, ai.run_number,
       ai.buyer_id as bidder_id, i.vendor_id, i.vendor_code, i.vendor_name, i.filing_id, i.filing_entity_name,
       i.filing_entity_phone, i.adjuster_id, i.adjuster_name, i.adjuster_phone, i.adjuster_email, i.claim_num, i.ctrl_num,
       i.vin, i.year, i.make, i.model, i.minimum_bid, i.acv, ai.bid_amount, ai.sale_amount, ai.bid_paid,
       ai.counter_offer_amount, ai.willcall, ai.willcall_choice, ai.willcall_talked_to, ai.is_sold, ai.is_paid,
       ai.no_sale_date, o.name as buyer_name, i.sale_date, ai.buyer_fee, ai.draft_fee, ai.misc_fee, ai.delivery_fee,
       ai.tax_fee, ai.internet_fee, ai.late_fee, ai.gate_fee, ai.load_fee, ai.storage_fee, ai.renege_fee, ai.title_fee,
       ai.receipt_id, a.code, a.the_date, ai.inventory_id, ai.biduserid, ai.bidaliasid, ai.bidcurbid, ai.bidmaxbid
  from pl_auction_inventory ai
  join pl_inventory i on i.id = ai.inventory_id
  join pl_auction a on a.id = ai.auction_id
  left join pl_sale_line s on s.id = ai.sale_line_id
  left join pl_orgbox o on o.id = ai.buyer_id;

-- One row per pool vehicle with its latest auction.
create view v_pl_bidnest_locate as
select i.id, p.id as pool_id, p.code as pool_code, p.name as pool_name, p.state as pool_state, l.id as yard_id,
       l.code as yard_code, l.short_name as yard_name, l.state as yard_state, i.ctrl_num, i.alt_stock_num, i.claim_num,
       i.year, i.make, i.model, i.type, i.class, i.vin, i.vendor_name, i.adjuster_name, i.filing_entity_name,
       i.created_date, i.loss_date, i.call_date, i.release_date, i.dispatch_date, i.pickup_date,
       i.title_vendor_received_date, i.title_state_sent_date, i.title_state_received_date, i.title_buyer_sent_date,
       i.sale_date, coalesce(ai.auction_id, 0) as auction_id, a.the_date as auction_date, a.code as auction_code,
       ai.run_number, ai.bid_paid, ai.buyer_fee as buyer_fees, coalesce(ai.bid_paid, 0) + coalesce(ai.buyer_fee, 0)
       as buyer_proceed_result, i.paid_date, i.offlot_date, c.code as buyer_num, c.name as buyer_company_name,
       o.name as buyer_bidder_name, i.title_code_id, i.title_type, i.title_code, ai.biduserid, ai.bidaliasid,
       u.username, u.firstname, u.lastname, u.organization, u.domainid, ai.bidcurbid, ai.bidmaxbid, i.minimum_bid,
       i.repair_estimate
  from pl_inventory i
  left join pl_pool p on p.id = i.pool_id
  left join pl_location l on l.id = i.location_id
  left join lateral (select * from pl_auction_inventory x where x.inventory_id = i.id
                      order by (x.auction_id = i.auction_id) desc, x.auction_id desc limit 1) ai on true
  left join pl_auction a on a.id = ai.auction_id
  left join pl_orgbox o on o.id = ai.buyer_id
  left join pl_company c on c.id = o.company_id
  left join users u on u.userid = ai.bidaliasid;

-- Pool bid for one of our users: the pool's bidder record for us is the bidder, the user the alias.
create procedure pl_placebid_direct(nbidderid numeric, naliasid numeric, nauctionid numeric, ninventoryid numeric,
                                    nbidamt numeric, nisbidagent numeric, nisinternal numeric, slogininternal text,
                                    inout rwinnerid numeric default null, inout rwinneraliasid numeric default null,
                                    inout ramt numeric default null, inout rinc numeric default null,
                                    inout rauctiontype numeric default null, inout rmsg text default null,
                                    inout rextended numeric default null, inout rtopn_n numeric default null,
                                    inout rretval numeric default null)
language plpgsql set search_path from current as $$
declare
  ai pl_auction_inventory%rowtype;
  v_bidder numeric;
  v_inc numeric := 25;
  v_cur numeric;
  v_max numeric;
begin
  rretval := 0; rextended := 0; rtopn_n := 0; rauctiontype := 1;
  if naliasid is null or naliasid <= 0 or not exists (select 1 from users where userid = naliasid) then
    rmsg := 'Choose the buyer to bid for'; return;
  end if;
  if nbidamt is null or nbidamt <= 0 then
    rmsg := 'The bid must be a positive amount'; return;
  end if;
  select * into ai from pl_auction_inventory where inventory_id = ninventoryid
     and (auction_id = nauctionid or coalesce(nauctionid, 0) = 0) order by auction_id desc limit 1 for update;
  if not found then
    rmsg := 'This vehicle is in no auction'; return;
  end if;
  if coalesce(ai.is_sold, 0) <> 0 then
    rmsg := 'This vehicle is already sold'; return;
  end if;
  v_bidder := coalesce(nullif(nbidderid, 0),
                       (select d.foreign_bidder_id from pl_domain d join pl_inventory i on i.pool_id = d.pool_id
                         where i.id = ninventoryid limit 1), 1);
  v_cur := coalesce(ai.bidcurbid, 0);
  v_max := coalesce(ai.bidmaxbid, v_cur);
  if ai.bidaliasid = naliasid then
    if nbidamt < v_cur then
      rmsg := format('The bid must be at least %s', v_cur); return;
    end if;
    v_max := nbidamt;
    if coalesce(nisbidagent, 0) = 0 then v_cur := nbidamt; end if;
  else
    if nbidamt < v_cur + v_inc then
      rmsg := format('The bid must be at least %s', v_cur + v_inc); return;
    end if;
    if nbidamt > v_max then
      v_cur := case when coalesce(nisbidagent, 0) <> 0 then least(nbidamt, greatest(v_max, v_cur) + v_inc) else nbidamt end;
      v_max := nbidamt;
      ai.biduserid := v_bidder; ai.bidaliasid := naliasid;
    else
      v_cur := least(v_max, nbidamt + v_inc);
      rmsg := 'Outbid by the bid agent of the high bidder';
    end if;
  end if;
  insert into pl_bid_history (inventory_id, auction_id, bid_datetime, bidder_id, bidder_alias_id, bid_amt, bid_max,
                              wasautobid, waslosingbid, log_msg)
  values (ninventoryid, ai.auction_id, localtimestamp(0), v_bidder, naliasid, nbidamt,
          case when coalesce(nisbidagent, 0) <> 0 then nbidamt end, 0,
          case when ai.bidaliasid = naliasid then 0 else 1 end, substr(slogininternal, 1, 256));
  update pl_auction_inventory set biduserid = ai.biduserid, bidaliasid = ai.bidaliasid, bidcurbid = v_cur, bidmaxbid = v_max
   where id = ai.id;
  rwinnerid := ai.biduserid; rwinneraliasid := ai.bidaliasid; ramt := v_cur; rinc := v_inc;
  rmsg := coalesce(rmsg, format('Bid accepted; the current bid is %s', v_cur));
  rretval := 1;
end $$;

-- Clears the sale of a pool vehicle in an auction.
create procedure usp_pl_clear_bid(auctionid numeric, inventoryid numeric)
language plpgsql set search_path from current as $$
begin
  update pl_auction_inventory set is_sold = null, is_paid = null, sale_amount = null, bid_paid = null, buyer_id = null,
                                  buyer_auction_id = null, cwnw_sale_event = null, receipt_id = null
   where auction_id = usp_pl_clear_bid.auctionid and inventory_id = usp_pl_clear_bid.inventoryid;
  update pl_inventory set sale_date = null, paid_date = null
   where id = usp_pl_clear_bid.inventoryid and pl_inventory.auction_id = usp_pl_clear_bid.auctionid;
end $$;

-- Records the buyer's payment of a pool vehicle (date as DD-MON-YYYY) with a receipt.
create procedure pl_mark_bidnest_car_paid(ninventoryid numeric, nauctionid numeric, spaiddate text)
language plpgsql set search_path from current as $$
declare
  v_date timestamp(0) := to_timestamp(spaiddate, 'DD-Mon-YYYY')::timestamp(0);
  v_receipt numeric;
begin
  insert into pl_receipt (auction_id, inventory_id, paid_date, amount)
    select auction_id, inventory_id, v_date, coalesce(sale_amount, bid_amount, bidcurbid)
      from pl_auction_inventory where inventory_id = ninventoryid and auction_id = nauctionid
    returning id into v_receipt;
  if v_receipt is null then
    raise exception 'The vehicle % is not in auction %', ninventoryid, nauctionid;
  end if;
  update pl_auction_inventory set is_paid = 1, receipt_id = v_receipt
   where inventory_id = ninventoryid and auction_id = nauctionid;
  update pl_inventory set paid_date = v_date where id = ninventoryid;
end $$;

create schema if not exists pkg_pl_complex_payment;
-- Deletes a buyer payment (receipt); the vehicle is unpaid again.
create procedure pkg_pl_complex_payment.delete_buyer_payment_type_2(ireceipt_id numeric, inout oresult numeric default null)
language plpgsql set search_path from current as $$
declare
  r pl_receipt%rowtype;
begin
  delete from pl_receipt where id = ireceipt_id returning * into r;
  if r.id is null then
    oresult := 0; return;
  end if;
  update pl_auction_inventory set is_paid = 0, receipt_id = null where receipt_id = ireceipt_id;
  update pl_inventory set paid_date = null where id = r.inventory_id;
  oresult := 1;
end $$;

-- Buyer fee of a pool sale: the standard buyer-fee schedule by amount (vehicle type 3).
create procedure usp_pl_calculate_buyer_fee(auctionid numeric, salelineid numeric, inventoryid numeric,
                                            bidderid numeric, saleamount numeric, inout fee numeric default null)
language plpgsql set search_path from current as $$
begin
  select d.fee into fee from car_buyer_fee_schedule_details d
   where d.schedule_id = 1 and d.vehicle_type = 3 and coalesce(saleamount, 0) between d.min_amount and d.max_amount
   order by d.min_amount limit 1;
  fee := coalesce(fee, 0);
end $$;

-- Registers (once) a bidder for an auction and returns the registration ID.
create procedure pl_gh_register_bidder(iauctionid numeric, ibidderid numeric, inout sresult numeric default null)
language plpgsql set search_path from current as $$
begin
  select id into sresult from pl_auction_registration where auction_id = iauctionid and buyer_id = ibidderid;
  if sresult is null then
    insert into pl_auction_registration (auction_id, buyer_id, paddle_num)
    values (iauctionid, ibidderid,
            coalesce((select max(paddle_num) from pl_auction_registration where auction_id = iauctionid), 100) + 1)
    returning id into sresult;
  end if;
end $$;

-- Offers an unsold vehicle in the pool: creates its pool inventory item and links it. ORESULT is NULL on success.
create procedure hb_send_assignment_to_pool(icarid numeric, inout oresult text default null)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
  v_id numeric;
  v_pool numeric;
begin
  select * into c from cars where carid = icarid for update;
  if not found then
    oresult := format('There is no Car %s', icarid); return;
  end if;
  if c.sale_date is not null then
    oresult := 'The vehicle is sold'; return;
  end if;
  if c.pl_inventory_id is not null then
    oresult := null; return;
  end if;
  v_pool := coalesce((select id from pl_pool where state = c.location_statecode order by id limit 1),
                     (select min(id) from pl_pool));
  if v_pool is null then
    oresult := 'There is no pool to send the vehicle to'; return;
  end if;
  insert into pl_inventory (ctrl_num, pool_id, location_id, cw_carid, year, make, model, type, vin, color, acv,
                            mileage_current, title_code, primary_damage, secondary_damage, vendor_name, minimum_bid,
                            parts_repairable, parts_beyond_repair, parts_missing, created_date)
  values (nextval('seq_ly_ctrl_num'), v_pool, (select min(id) from pl_location where pool_id = v_pool), icarid, c.year,
          substr(c.make, 1, 30), c.model, c.type, substr(c.vin, 1, 20), c.exterior_color, c.actualcashvalue, c.mileage,
          c.document, c.primary_damage, c.secondary_damage, coalesce(c.owner, 'Haulbook'), c.lotreserveprice,
          c.parts_repairable, c.parts_beyond_repair, c.parts_missing, localtimestamp(0))
  returning id into v_id;
  update cars set pl_inventory_id = v_id, pl_pool_id = v_pool where carid = icarid;
  perform hb_log_car(icarid, null, 'SYSTEM', format('Sent to pool %s as item %s', v_pool, v_id));
  oresult := null;
end $$;

-- Virtual bidding: customers, the pool buyer records they bid through, and comments.
create sequence seq_billing_id;
create sequence seq_billing_item_id;
create sequence seq_vb_billing_cmt;
create table vb_billing (
  id numeric primary key default nextval('seq_billing_id'),
  companyname varchar(100),
  firstname varchar(50),
  lastname varchar(50),
  address1 varchar(75),
  address2 varchar(75),
  city varchar(50),
  statecode varchar(2),
  zip varchar(20),
  phone varchar(20),
  fax varchar(20),
  email varchar(128),
  from_pools varchar(100),
  dentered timestamp(0),
  dbilled timestamp(0),
  dpaid timestamp(0),
  nameoncard varchar(100),
  cc_type varchar(30),
  cc_num varchar(20),
  cc_exp_month varchar(2),
  cc_exp_year varchar(4),
  cc_code varchar(4),
  locked_out numeric(1) default 0,
  amt_billed numeric,
  buyer_type numeric(1) default 0,
  login_pl_alias_id numeric
);

-- Card data: the table keeps only the last four digits of the number and never the card code; the full number is
-- kept where the client role cannot read it.
create table carrowen_auth.vb_cards (
  billing_id numeric primary key,
  cc_num varchar(20) not null,
  changed_at timestamp(0) not null default localtimestamp(0)
);
create function carrowen_auth.vb_billing_card() returns trigger
language plpgsql security definer set search_path = pg_catalog, public as $$
declare
  v_digits text := regexp_replace(coalesce(new.cc_num, ''), '[^0-9]', '', 'g');
begin
  if new.cc_num is not null and new.cc_num not like '*%' and length(v_digits) >= 4 then
    insert into carrowen_auth.vb_cards (billing_id, cc_num) values (new.id, v_digits)
      on conflict (billing_id) do update set cc_num = excluded.cc_num, changed_at = localtimestamp(0);
    new.cc_num := repeat('*', greatest(length(v_digits) - 4, 0)) || right(v_digits, 4);
  end if;
  new.cc_code := null;
  return new;
end $$;
create trigger vb_billing_card before insert or update on vb_billing for each row
  execute function carrowen_auth.vb_billing_card();

create table vb_billing_item (
  id numeric primary key default nextval('seq_billing_item_id'),
  billing_id numeric,
  pl_orgbox_id numeric,
  pl_alias_id numeric,
  bid_for_desc varchar(100),
  dcreated timestamp(0),
  dpaid timestamp(0),
  dexpire timestamp(0),
  item_charge numeric,
  item_renewal_charge numeric,
  enabled numeric(1) default 0,
  approval_status numeric,
  approval_comments varchar(256)
);
create index vb_billing_item_billing on vb_billing_item (billing_id);

create table vb_billing_cmt (
  id numeric primary key default nextval('seq_vb_billing_cmt'),
  billing_id numeric,
  added_date timestamp(0) default localtimestamp(0),
  usernameid numeric,
  username varchar(50),
  cmts varchar(1024)
);
create index vb_billing_cmt_billing on vb_billing_cmt (billing_id);
create trigger vb_billing_cmt_id before insert on vb_billing_cmt for each row execute function hb_assign_id('seq_vb_billing_cmt');

create table vb_connected (
  alias_id numeric not null,
  connectdate timestamp(0) not null default localtimestamp(0)
);
create index vb_connected_alias on vb_connected (alias_id);

create view vw_hb_virtualbidding as
select b.id, b.companyname, b.firstname, b.lastname, b.address1, b.address2, b.city, b.statecode, b.zip, b.phone, b.fax,
       b.from_pools, b.dentered, b.dbilled, b.dpaid, b.locked_out, b.amt_billed, b.buyer_type, b.login_pl_alias_id,
       b.login_pl_alias_id as pl_alias_id,
       (select count(*) from vb_billing_item i where i.billing_id = b.id) as count_billing_items,
       (select count(*) from vb_billing_item i where i.billing_id = b.id and coalesce(i.enabled, 0) <> 0) as count_enabled,
       (select count(*) from vb_billing_item i where i.billing_id = b.id and i.approval_status = 1) as count_need_pool_approval,
       (select count(*) from vb_billing_item i where i.billing_id = b.id and i.approval_status = 2) as count_pool_approved,
       (select count(*) from vb_billing_item i where i.billing_id = b.id and i.approval_status = 3) as count_pool_not_approved
  from vb_billing b;

-- Sets a platform user up for virtual bidding: one billing record per user (buyer type 1).
create procedure usp_gh_create_from_userid_appr(nuserid numeric)
language plpgsql set search_path from current as $$
begin
  if exists (select 1 from vb_billing where login_pl_alias_id = nuserid) then
    return;
  end if;
  insert into vb_billing (companyname, firstname, lastname, address1, address2, city, statecode, zip, phone, fax, email,
                          dentered, buyer_type, login_pl_alias_id, locked_out)
  select organization, firstname, lastname, billingaddress, billingaddress2, billingcity, billingstatecode,
         billingzipcode, billingphone, billingfax, email, trunc(localtimestamp(0)), 1, userid, 0
    from users where userid = nuserid;
  if not found then
    raise exception 'There is no user %', nuserid;
  end if;
  update users set canbidpoolcars = 1 where userid = nuserid;
end $$;
